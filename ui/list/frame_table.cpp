/*
 * Serves the list from one of two places: the engine's rows, or a frame source while source_ is
 * set. data() finds the row's frame and statistics, adds the context and lets cell_text format it;
 * trace-wide Count, Rate and Period are computed here instead. A source is shown through a window
 * of rows starting at base_, and its frames are read in blocks into a cache addressed by source
 * position. The view learns of row changes only through the begin and end calls, so rows_ and
 * base_ change only between them.
 */
#include "ui/list/frame_table.h"

#include "core/display.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "engine/message_positions.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <exception>
#include <limits>

namespace tvr {

namespace {

// Frames read around a row of a source: a view paints a screenful or two at a time.
constexpr std::size_t cached_frames = 512;

// The cast keeps the value only while the window fits an int, as the default of a million rows
// does.
int clamped(std::uint64_t rows, std::uint64_t window)
{
    return static_cast<int>(std::min(rows, window));
}

} // namespace

// The engine is held by reference and must outlive the model.
FrameTableModel::FrameTableModel(const FrameView& engine, std::function<int()> data_base, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), data_base_(std::move(data_base))
{
}

int FrameTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : rows_;
}

int FrameTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0)
        return {};
    // Tints and changed bytes are answered only when the look asks for them; other roles than
    // these and the text leave early, before any frame is fetched.
    const bool colour = role == Qt::BackgroundRole && look_.identifier_colours;
    const bool changes = role == changed_bytes_role && look_.changed_bytes && index.column() == data_column;
    if (role != Qt::DisplayRole && !colour && !changes)
        return {};
    const auto row = static_cast<unsigned>(index.row());
    static const FrameStats empty_metric;
    CellContext context;
    Frame copy{};
    const Frame* at_row = nullptr;
    const FrameStats* stats = &empty_metric;
    bool at_frame = false; // the figures as they stood at the row's frame
    if (source_) {
        // Changed bytes exist only for the engine's rows. A row that cannot be read gives an empty
        // cell, and the reason stays in read_error().
        if (changes || !source_frame(row, copy))
            return {};
        at_row = &copy;
        // The record is the position in the whole source, so with base_ at 500000 the first row is
        // numbered 500001.
        context.record = static_cast<std::uint32_t>(base_ + row);
        context.tick_hz = source_->tick_hz();
    } else {
        // rows_ is what the view was last told and can differ from the engine's present row count,
        // so the engine is asked again.
        if (row >= engine_.row_count())
            return {};
        if (changes)
            return QVariant::fromValue<qulonglong>(look_.changed_bytes(row));
        const DisplayRow at = engine_.row_at(row);
        if (at.frame >= engine_.store().size())
            return {};
        at_row = &engine_.store()[at.frame];
        const auto found = engine_.store().stats().find(message_key(*at_row));
        if (found != engine_.store().stats().end())
            stats = &found->second;
        // Besides the statistics, this fills context.count, which cell_text then prefers to the
        // statistics' own count.
        if (const FrameStats* then = figures_at(at.frame, index.column(), context.count)) {
            stats = then;
            at_frame = true;
        }
        context.record = at.frame;
        context.offset = at.offset;
        context.tick_hz = engine_.tick_hz();
    }
    const Frame& frame = *at_row;
    // Returned before the counter below, so only text requests that reach a frame count as cells
    // asked.
    if (colour)
        return identifier_colour(frame.id, look_.theme);
    ++cells_asked_;
    context.data_base = data_base_();
    context.time_origin = look_.time_origin.value_or(0);
    if (!is_column(index.column()))
        return {};
    const auto column = static_cast<Column>(index.column());
    if (source_)
        switch (column) {
        case Column::count:
        case Column::rate:
        case Column::period: {
            // A message's figures over the whole trace: its count, mean rate and mean period.
            const MessageSummary* m = source_summary_ ? source_summary_(message_key(frame)) : nullptr;
            if (!m)
                return {};
            if (column == Column::count)
                return QString::number(static_cast<qulonglong>(m->count));
            // One frame has no interval, and equal times would divide by zero; both leave Rate and
            // Period empty.
            if (m->count < 2 || m->last_time <= m->first_time)
                return {};
            // Five frames between ticks 0 and 8000 at 4000 ticks per second span 2 seconds in 4
            // intervals: a rate of 2.0 and a period of 500.000 ms.
            const double seconds = static_cast<double>(m->last_time - m->first_time) / context.tick_hz;
            const double intervals = static_cast<double>(m->count - 1);
            return column == Column::rate ? QString::number(intervals / seconds, 'f', 1)
                                          : QString::number(seconds * 1000.0 / intervals, 'f', 3);
        }
        case Column::jitter:
        case Column::state:
            return {}; // figures of a live capture's recent frames
        default:
            break;
        }
    // Only these two columns read the reference. State is not among the columns of figures_at, so
    // at_frame stays false for it and it is judged at the engine's time even in the scroll log.
    if (column == Column::rate || column == Column::state)
        context.reference = at_frame ? frame.time : engine_.rate_reference();
    std::string text = cell_text(column, frame, *stats, context);
    // A row of a source is one frame: a long payload's further lines follow in the same cell.
    if (source_ && column == Column::data)
        for (context.offset = payload_line_bytes; context.offset < frame.length;
             context.offset += payload_line_bytes)
            text += "  " + cell_text(column, frame, *stats, context);
    // Payload and error words are UTF-8 from the core.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const FrameStats* FrameTableModel::figures_at(std::size_t frame, int column, std::uint64_t& count) const
{
    const bool figure =
        column == static_cast<int>(Column::count) || column == static_cast<int>(Column::rate) ||
        column == static_cast<int>(Column::period) || column == static_cast<int>(Column::jitter);
    if (!figure || !positions_ || !at_frame_ || !at_frame_())
        return nullptr;
    // A row's figure cells are asked one after the other: its window is read once.
    if (figures_.generation != positions_->generation() || figures_.frame != frame) {
        figures_.generation = positions_->generation();
        figures_.frame = frame;
        // A failed lookup is remembered too, so the row's other figure cells do not repeat it.
        figures_.found = positions_->at(frame, figures_.stats, figures_.count);
    }
    if (!figures_.found)
        return nullptr;
    // Written only on success; otherwise the caller's count stays as it was. The returned pointer
    // refers to the shared figures_ entry, which the next lookup of another frame overwrites, so
    // it must be used at once.
    count = figures_.count;
    return &figures_.stats;
}

void FrameTableModel::set_positions(const MessagePositions* positions, std::function<bool()> at_frame)
{
    positions_ = positions;
    at_frame_ = std::move(at_frame);
    // Forces the next lookup to read again, since the new positions could report the same
    // generation as the old ones.
    figures_.generation = ~std::uint64_t{0};
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && is_column(section)) {
        const char* tip = column_tip(static_cast<Column>(section), source_ ? FigureTime::whole_trace
                                                                   : positions_ && at_frame_ && at_frame_()
                                                                       ? FigureTime::at_frame
                                                                       : FigureTime::now);
        return *tip ? QVariant(QString::fromLatin1(tip)) : QVariant();
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !is_column(section))
        return {};
    const std::string_view title = column_title(static_cast<Column>(section), protocol_);
    return QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size()));
}

QModelIndexList FrameTableModel::match(const QModelIndex&, int, const QVariant&, int, Qt::MatchFlags) const
{
    return {};
}

void FrameTableModel::set_row_count(std::size_t rows)
{
    if (source_)
        return; // the source says how many rows there are
    // Qt counts rows in int, so larger numbers stop at its maximum.
    const int count = rows > static_cast<std::size_t>(std::numeric_limits<int>::max())
                          ? std::numeric_limits<int>::max()
                          : static_cast<int>(rows);
    // Going from 100 to 103 rows inserts 100 to 102, and going back removes the same three. An
    // equal count sends no signal, even if the frames behind the rows are others.
    if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        rows_ = count;
        endInsertRows();
    } else if (count < rows_) {
        beginRemoveRows({}, count, rows_ - 1);
        rows_ = count;
        endRemoveRows();
    }
}

void FrameTableModel::set_source(const FrameSource* source,
                                 std::function<const MessageSummary*(MessageKey key)> summary)
{
    beginResetModel();
    source_ = source;
    source_summary_ = std::move(summary);
    base_ = 0;
    // Without a source the model has no rows until the next set_row_count. The source is not owned
    // and must stay alive while it is set.
    rows_ = source ? clamped(source->size(), window_rows_) : 0;
    // The cache is addressed by position alone, so frames of the previous source would otherwise
    // be taken for the new one's.
    cache_.clear();
    cache_first_ = 0;
    read_error_.clear();
    endResetModel();
}

void FrameTableModel::grow()
{
    if (!source_)
        return;
    // The inner minimum keeps the unsigned subtraction from wrapping if the source is now shorter
    // than base_. A window that is already full does not grow; later frames are reached through
    // show_position.
    const int rows = clamped(source_->size() - std::min(base_, source_->size()), window_rows_);
    if (rows <= rows_)
        return;
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
}

void FrameTableModel::set_window_rows(std::uint64_t rows)
{
    // At least one row, so that a window can always hold the position asked for.
    window_rows_ = std::max<std::uint64_t>(rows, 1);
    set_source(source_, source_summary_);
}

bool FrameTableModel::show_position(std::uint64_t position, bool centre)
{
    if (!source_ || (!centre && position >= base_ && position < base_ + static_cast<std::uint64_t>(rows_)))
        return false;
    const std::uint64_t size = source_->size();
    if (size <= window_rows_ && base_ == 0)
        return false;
    // The position in the middle of the rows, as far as the trace reaches.
    const std::uint64_t half = window_rows_ / 2;
    // With 5000 frames and a window of 1000, position 3000 gives base 2500, position 200 gives 0,
    // and position 4900 gives 4400, which is pulled back to 4000 so that the window stays full.
    std::uint64_t base = position > half ? position - half : 0;
    if (size > window_rows_)
        base = std::min(base, size - window_rows_);
    else
        base = 0;
    // Avoids a reset that would change nothing but make the view start over.
    if (base == base_)
        return false;
    beginResetModel();
    // The cache need not be cleared: it goes by source position, which moving the window does not
    // change.
    base_ = base;
    rows_ = clamped(size - base_, window_rows_);
    endResetModel();
    return true;
}

bool FrameTableModel::source_frame(std::size_t model_row, Frame& out) const
{
    if (!source_ || model_row >= static_cast<std::size_t>(rows_))
        return false;
    const std::uint64_t row = base_ + model_row;
    if (row < cache_first_ || row >= cache_first_ + cache_.size()) {
        // Mostly the rows below the one asked for: a view paints from the top down.
        const std::uint64_t first = row > cached_frames / 4 ? row - cached_frames / 4 : 0;
        // For row 1000 the block starts at 872 and reaches at most 1383. Reading into a fresh
        // vector leaves the old cache whole if the read throws.
        std::vector<Frame> frames(cached_frames);
        try {
            // Fewer frames than asked for may come back near the end; the resize drops the
            // unfilled tail, so the checks on the cache's size hold.
            frames.resize(source_->read(first, frames));
        } catch (const std::exception& e) {
            read_error_ = e.what(); // the frames shown before stay in the cache
            return false;
        }
        cache_ = std::move(frames);
        cache_first_ = first;
        if (row >= cache_first_ + cache_.size())
            return false;
    }
    out = cache_[static_cast<std::size_t>(row - cache_first_)];
    return true;
}

void FrameTableModel::set_protocol(Protocol protocol)
{
    protocol_ = protocol;
    // Only the header is announced as changed: the cells' text follows each frame's own protocol,
    // not this setting.
    emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}

} // namespace tvr
