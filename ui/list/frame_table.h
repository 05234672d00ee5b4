// The frame list's model: it stores no text and produces each cell when the view paints it. Its rows
// are the engine's (the live capture's retained frames) or those of a frame source (an opened trace
// read through its index, or a view of one), of which it keeps only the frames around the last row
// painted.
#pragma once

#include "core/frame_source.h"
#include "core/frame_stats.h"
#include "ui/common/theme.h"
#include "ui/list/columns.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvr {

class FrameView;
class MessagePositions;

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
    FrameTableModel(const FrameView& engine, std::function<int()> data_base, QObject* parent = nullptr);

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

    // Shows the frames of `source` instead of the engine's rows, one row per frame (null: the engine's
    // rows again). `summary` gives a message's figures over the whole trace for the Count, Rate and
    // Period columns (none: they stay empty). The view starts over.
    void set_source(const FrameSource* source,
                    std::function<const MessageSummary*(MessageKey key)> summary = {});
    const FrameSource* source() const { return source_; }
    // The source grew: its new frames are appended as rows, the view stays where it is.
    void grow();
    // A view keeps about 16 bytes per row (in each header) and measures rows in int pixels: a source
    // longer than this is shown as a window of this many of its frames, from base() on, which moves
    // to wherever the list is taken (ui/list/span_scroll_bar.h spans the whole source).
    static constexpr std::uint64_t default_window_rows = 1'000'000;
    std::uint64_t window_rows() const { return window_rows_; }
    // Tests make it small; the view starts over.
    void set_window_rows(std::uint64_t rows);
    std::uint64_t base() const { return base_; }
    // Moves the window so that it holds `position` (in its middle where the source allows; with
    // `centre` also when it holds it already): true when it moved, and the view started over.
    bool show_position(std::uint64_t position, bool centre = false);
    // The frame of a row of the model (position base() + row of the source; a copy); false when there
    // is none or it cannot be read (the file changed under the viewer: read_error()).
    bool source_frame(std::size_t model_row, Frame& out) const;
    // What went wrong reading the source, empty when nothing did.
    const std::string& read_error() const { return read_error_; }

    // The Count, Rate, Period and Jitter of the engine's rows as they stood at each row's frame while
    // `at_frame` says so (the scroll log), else as they stand now.
    void set_positions(const MessagePositions* positions, std::function<bool()> at_frame);

    // Cells produced since the counter was last cleared (the view asks only for what it paints).
    std::uint64_t cells_asked() const { return cells_asked_; }
    void clear_cells_asked() { cells_asked_ = 0; }

private:
    const FrameView& engine_; // the engine's frames and rows
    std::function<int()> data_base_;
    int rows_ = 0;
    Protocol protocol_ = Protocol::can;
    ListLook look_;
    mutable std::uint64_t cells_asked_ = 0;
    const FrameSource* source_ = nullptr;
    std::uint64_t base_ = 0; // source position of row 0
    std::uint64_t window_rows_ = default_window_rows;
    std::function<const MessageSummary*(MessageKey key)> source_summary_;
    mutable std::uint64_t cache_first_ = 0;
    mutable std::vector<Frame> cache_;
    mutable std::string read_error_;

    // The figures of a frame as they stood when it arrived, for a figure column in the scroll log;
    // nullptr when the column shows them as they stand now.
    const FrameStats* figures_at(std::size_t frame, int column, std::uint64_t& count) const;
    const MessagePositions* positions_ = nullptr;
    std::function<bool()> at_frame_;
    struct Figures {
        std::uint64_t generation = ~std::uint64_t{0};
        std::size_t frame = 0;
        bool found = false;
        FrameStats stats;
        std::uint64_t count = 0;
    };
    mutable Figures figures_;
};

} // namespace tvr
