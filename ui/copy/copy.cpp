#include "ui/copy/copy.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <climits>

namespace tvr {

SelectedRowsText::SelectedRowsText(const QTableView& view) : model_(view.model())
{
    const QItemSelectionModel* selection = view.selectionModel();
    if (!model_ || !selection || !selection->hasSelection())
        return;
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns_.push_back(logical);
    }
    // Ranges, not selectedRows(): a million selected rows would make a million index objects twice.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    // Overlapping ranges (a row selected in several columns' ranges) give each row once.
    for (const auto& [top, bottom] : ranges) {
        const int from = ranges_.empty() ? top : std::max(top, ranges_.back().second + 1);
        if (from > bottom)
            continue;
        ranges_.emplace_back(from, bottom);
        rows_ += bottom - from + 1;
    }
    if (!ranges_.empty())
        next_ = ranges_.front().first;
    add_line(-1);
}

void SelectedRowsText::add_line(int row)
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i)
            text_ += QLatin1Char('\t');
        text_ += row < 0 ? model_->headerData(columns_[i], Qt::Horizontal, Qt::DisplayRole).toString()
                         : model_->data(model_->index(row, columns_[i]), Qt::DisplayRole).toString();
    }
    text_ += QLatin1Char('\n');
}

void SelectedRowsText::add(int count)
{
    // Room for the whole text once a few rows show its size: growing a text of many megabytes by
    // doubling copies it each time, and each copy is a pause of its own.
    const int first = done_;
    for (; count > 0 && range_ < ranges_.size(); --count) {
        add_line(next_);
        ++done_;
        if (next_ == ranges_[range_].second) {
            if (++range_ < ranges_.size())
                next_ = ranges_[range_].first;
        } else {
            ++next_;
        }
    }
    if (first == 0 && done_ > 0 && done_ < rows_) {
        const double per_row = static_cast<double>(text_.size()) / done_;
        text_.reserve(static_cast<qsizetype>(per_row * rows_ * 1.1) + 64);
    }
}

QString selected_rows_text(const QTableView& view)
{
    SelectedRowsText text(view);
    text.add(INT_MAX);
    return text.take();
}

} // namespace tvr
