#include "ui/bigtrace/source_model.h"

#include "ui/list/columns.h"

#include <QFont>
#include <algorithm>
#include <array>
#include <climits>
#include <exception>

namespace tvr {

namespace {

constexpr std::array<Column, 8> shown = {Column::number, Column::time,    Column::bus, Column::id,
                                         Column::length, Column::markers, Column::fd,  Column::data};
constexpr std::size_t cached_rows = 512;

int clamped_rows(const FrameSource* source)
{
    return source ? static_cast<int>(std::min<std::uint64_t>(source->size(), INT_MAX)) : 0;
}

} // namespace

SourceModel::SourceModel(QObject* parent) : QAbstractTableModel(parent) {}

void SourceModel::set_source(const FrameSource* source)
{
    beginResetModel();
    source_ = source;
    rows_ = clamped_rows(source);
    cache_.clear();
    error_.clear();
    endResetModel();
}

void SourceModel::grow()
{
    const int rows = clamped_rows(source_);
    if (rows <= rows_)
        return;
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
}

bool SourceModel::frame(int row, Frame& out) const
{
    if (!source_ || row < 0 || row >= rows_)
        return false;
    const auto r = static_cast<std::uint64_t>(row);
    if (r < cache_first_ || r >= cache_first_ + cache_.size()) {
        // The rows around the one asked for: a view paints a screenful in a row.
        const std::uint64_t first = r > cached_rows / 4 ? r - cached_rows / 4 : 0;
        std::vector<Frame> frames(cached_rows);
        try {
            frames.resize(source_->read(first, frames));
        } catch (const std::exception& e) {
            error_ = e.what(); // what was shown stays in the cache
            return false;
        }
        cache_ = std::move(frames);
        cache_first_ = first;
        if (r >= cache_first_ + cache_.size())
            return false;
    }
    out = cache_[static_cast<std::size_t>(r - cache_first_)];
    return true;
}

int SourceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int SourceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown.size());
}

QVariant SourceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::FontRole && shown[static_cast<std::size_t>(index.column())] == Column::data) {
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::TypeWriter);
        return mono;
    }
    if (role != Qt::DisplayRole)
        return {};
    Frame f{};
    if (!frame(index.row(), f))
        return {};
    CellContext context;
    context.record = static_cast<std::uint32_t>(index.row());
    context.tick_hz = source_->tick_hz();
    const Column column = shown[static_cast<std::size_t>(index.column())];
    if (column == Column::number)
        return QString::number(static_cast<qulonglong>(index.row()) + 1);
    return QString::fromStdString(cell_text(column, f, FrameStats{}, context));
}

QVariant SourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(shown.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const std::string_view title = column_title(shown[static_cast<std::size_t>(section)], Protocol::can);
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

} // namespace tvr
