// Ctrl+C in the frame list: the selected rows as tab-separated text, one line per row under a header
// line of column titles. Columns are those shown, in the order shown, with their texts as shown.
#pragma once

#include <QString>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QTableView;

namespace tvr {

// The text of the selected rows, built a slice of rows at a time so that a long selection can show
// its progress; every slicing gives the same text.
class SelectedRowsText {
public:
    // Takes the columns shown and the selected rows now; the model must not change until done.
    explicit SelectedRowsText(const QTableView& view);

    // Selected rows, and those added so far.
    int rows() const { return rows_; }
    int rows_done() const { return done_; }
    bool done() const { return done_ == rows_; }
    // Adds up to `count` more rows.
    void add(int count);
    QString take() { return std::move(text_); }

private:
    void add_line(int row); // -1: the header line

    const QAbstractItemModel* model_ = nullptr;
    std::vector<int> columns_;
    // Selected rows as sorted ranges that do not overlap, and the next row to add.
    std::vector<std::pair<int, int>> ranges_;
    std::size_t range_ = 0;
    int next_ = 0;
    int rows_ = 0;
    int done_ = 0;
    QString text_;
};

// The whole text at once; empty when nothing is selected.
QString selected_rows_text(const QTableView& view);

} // namespace tvr
