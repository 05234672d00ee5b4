// The trace browser's list model over any frame source: it keeps no rows, only the few hundred frames
// around the last one painted, and produces the same cell texts as the frame list.
#pragma once

#include "core/frame_source.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

class SourceModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SourceModel(QObject* parent = nullptr);

    // Shows `source` (null: nothing) from its first frame; `rows` of it are known so far.
    void set_source(const FrameSource* source);
    const FrameSource* source() const { return source_; }
    // Rows appended at the end (the index grew): the view stays where it is.
    void grow();
    // The frame of a row (a copy); false when it cannot be read (the file changed: error()).
    bool frame(int row, Frame& out) const;
    // What went wrong reading the source, empty when nothing did.
    const std::string& error() const { return error_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const FrameSource* source_ = nullptr;
    int rows_ = 0;
    mutable std::uint64_t cache_first_ = 0;
    mutable std::vector<Frame> cache_;
    mutable std::string error_;
};

} // namespace tvr
