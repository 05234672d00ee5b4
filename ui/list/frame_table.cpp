#include "ui/list/frame_table.h"

#include "engine/engine.h"

#include <QColor>
#include <QString>
#include <limits>

namespace tvr {

FrameTableModel::FrameTableModel(const Engine& engine, std::function<int()> data_base, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), data_base_(std::move(data_base))
{
}

int FrameTableModel::rowCount(const QModelIndex& parent) const
{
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
    const bool colour = role == Qt::BackgroundRole && look_.identifier_colours;
    const bool changes = role == changed_bytes_role && look_.changed_bytes && index.column() == data_column;
    if (role != Qt::DisplayRole && !colour && !changes)
        return {};
    const auto row = static_cast<unsigned>(index.row());
    if (row >= engine_.row_count())
        return {};
    if (changes)
        return QVariant::fromValue<qulonglong>(look_.changed_bytes(row));
    const DisplayRow at = engine_.row_at(row);
    if (at.frame >= engine_.store().size())
        return {};
    const Frame& frame = engine_.store()[at.frame];
    if (colour)
        return identifier_colour(frame.id, look_.theme);
    ++cells_asked_;
    static const FrameStats empty_metric;
    const auto found = engine_.store().stats().find(message_key(frame));
    const FrameStats& stats = found == engine_.store().stats().end() ? empty_metric : found->second;
    CellContext context;
    context.record = at.frame;
    context.offset = at.offset;
    context.data_base = data_base_();
    context.tick_hz = engine_.capture().tick_hz();
    context.time_origin = look_.time_origin.value_or(0);
    if (!is_column(index.column()))
        return {};
    const auto column = static_cast<Column>(index.column());
    if (column == Column::rate || column == Column::state)
        context.reference = engine_.rate_reference();
    const std::string text = cell_text(column, frame, stats, context);
    // Payload and error words are UTF-8 from the core.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    const int count = rows > static_cast<std::size_t>(std::numeric_limits<int>::max())
                          ? std::numeric_limits<int>::max()
                          : static_cast<int>(rows);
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

void FrameTableModel::set_protocol(Protocol protocol)
{
    protocol_ = protocol;
    emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}

} // namespace tvr
