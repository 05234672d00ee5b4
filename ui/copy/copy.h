// Ctrl+C in the frame list: the selected rows as tab-separated text, one line per row under a header
// line of column titles. Columns are those shown, in the order shown, with their texts as shown.
#pragma once

#include <QString>

class QTableView;

namespace tvr {

QString selected_rows_text(const QTableView& view);

} // namespace tvr
