#include "ui/copy/copy.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace tvr {

QString selected_rows_text(const QTableView& view)
{
    const QAbstractItemModel* model = view.model();
    const QItemSelectionModel* selection = view.selectionModel();
    if (!model || !selection || !selection->hasSelection())
        return {};
    const QHeaderView* header = view.horizontalHeader();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    // Ranges, not selectedRows(): a million selected rows would make a million index objects twice.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());

    QString text;
    auto add_line = [&](auto cell) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i)
                text += QLatin1Char('\t');
            text += cell(columns[i]);
        }
        text += QLatin1Char('\n');
    };
    add_line(
        [&](int column) { return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(); });
    int done = -1;
    for (const auto& [top, bottom] : ranges)
        for (int row = std::max(top, done + 1); row <= bottom; ++row) {
            add_line([&](int column) {
                return model->data(model->index(row, column), Qt::DisplayRole).toString();
            });
            done = row;
        }
    return text;
}

} // namespace tvr
