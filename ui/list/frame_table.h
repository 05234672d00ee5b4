// The frame list's model: it stores no text and produces each cell when the view paints it.
#pragma once

#include "ui/common/theme.h"
#include "ui/list/columns.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <optional>

namespace tvr {

class Engine;

// Data role of the Data column: the bit set of payload bytes that changed a moment ago.
inline constexpr int changed_bytes_role = Qt::UserRole + 1;

// How the list looks beyond its texts.
struct ListLook {
    std::optional<std::uint64_t> time_origin; // the chosen frame's time for the relative column
    bool identifier_colours = false;          // each identifier's rows tinted in its own colour
    Theme theme = Theme::light;
    std::function<std::uint64_t(std::size_t row)> changed_bytes; // none: nothing is highlighted
};

class FrameTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `data_base` is read for every Data cell.
    FrameTableModel(const Engine& engine, std::function<int()> data_base, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Finds nothing: the view's type-to-search would otherwise produce the text of every row (a
    // million rows freeze the window) and move the selection, which the list does not do.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // Tells the view the new number of rows. Rows appended at the end (the scroll log growing) keep
    // the view where it is; the view repaints what it shows on the next invalidation.
    void set_row_count(std::size_t rows);
    void set_protocol(Protocol protocol);
    Protocol protocol() const { return protocol_; }
    ListLook& look() { return look_; }
    const ListLook& look() const { return look_; }

    // Cells produced since the counter was last cleared (the view asks only for what it paints).
    std::uint64_t cells_asked() const { return cells_asked_; }
    void clear_cells_asked() { cells_asked_ = 0; }

private:
    const Engine& engine_;
    std::function<int()> data_base_;
    int rows_ = 0;
    Protocol protocol_ = Protocol::can;
    ListLook look_;
    mutable std::uint64_t cells_asked_ = 0;
};

} // namespace tvr
