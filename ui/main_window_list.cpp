// The frame list: its view settings, column sets, row count, scrolling and repaints.
#include "ui/main_window.h"

#include "ui/details.h"
#include "ui/frame_table.h"

#include <QHeaderView>
#include <QTableView>

namespace tvr {

void MainWindow::build_grid()
{
    QTableView* grid = controls_.grid;
    model_ = new FrameTableModel(
        *engine_, [this] { return data_base_; }, this);
    grid->setModel(model_);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    // Tab moves on to the next control, not from cell to cell.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setShowGrid(true);
    grid->setAlternatingRowColors(false);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Fixed row heights and interactive columns: the view never measures a million rows.
    QHeaderView* rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    grid->setPalette(palette);
    apply_column_set(Protocol::can);

    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() >= 0)
            guarded([this, row = static_cast<unsigned>(index.row())] { frame_details(row); });
    });
    // A user who narrows the Data column gets it widened again once the drag has finished.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section == data_column && !widening_)
            QMetaObject::invokeMethod(
                this, [this] { guarded([this] { engine_->refresh(false); }); }, Qt::QueuedConnection);
    });
}

void MainWindow::apply_column_set(Protocol protocol)
{
    model_->set_protocol(protocol);
    QHeaderView* header = controls_.grid->horizontalHeader();
    widening_ = true;
    for (int column = 0; column < column_count; ++column) {
        const int width = column_width(static_cast<Column>(column), protocol, data_base_);
        header->setSectionHidden(column, width == 0);
        if (width > 0)
            header->resizeSection(column, width);
    }
    widening_ = false;
    const auto& order = column_order(protocol);
    for (int position = 0; position < column_count; ++position)
        header->moveSection(header->visualIndex(section(order[static_cast<std::size_t>(position)])),
                            position);
}

void MainWindow::frame_details(unsigned row)
{
    if (row >= engine_->row_count())
        return;
    const DisplayRow at = engine_->row_at(row);
    if (at.frame >= engine_->records.size())
        return;
    Message box{"Frame details", frame_details_text(engine_->records[at.frame], engine_->tick_hz),
                MessageIcon::none, MessageButtons::ok};
    dialogs_.message_box(this, box);
}

void MainWindow::set_data_format(int index)
{
    data_base_ = index == 1 ? 10 : index == 2 ? 2 : 16;
    widening_ = true;
    controls_.grid->horizontalHeader()->resizeSection(data_column, data_base_ == 2 ? 690 : 350);
    widening_ = false;
    engine_->refresh(false);
}

void MainWindow::scroll_log_clicked()
{
    controls_.grid->clearSelection();
    engine_->refresh(true);
}

void MainWindow::widen_data_column()
{
    if (!controls_.grid)
        return;
    const int w0 = QFontMetrics(mono_).horizontalAdvance(QLatin1Char('0'));
    const int per_byte = data_base_ == 2 ? 9 : data_base_ == 10 ? 4 : 3;
    const int needed = 12 + per_byte * w0 * 16;
    QHeaderView* header = controls_.grid->horizontalHeader();
    if (header->sectionSize(data_column) < needed) {
        widening_ = true;
        header->resizeSection(data_column, needed);
        widening_ = false;
    }
}

void MainWindow::set_row_count(std::size_t rows)
{
    if (model_)
        model_->set_row_count(rows);
}

void MainWindow::ensure_visible(std::size_t row)
{
    if (!model_ || row >= static_cast<std::size_t>(model_->rowCount()))
        return;
    // The scroll range follows new rows only on the view's next layout; bring it up to date first.
    QMetaObject::invokeMethod(controls_.grid, "updateGeometries", Qt::DirectConnection);
    controls_.grid->scrollTo(model_->index(static_cast<int>(row), 0), QAbstractItemView::EnsureVisible);
}

void MainWindow::invalidate_list()
{
    if (controls_.grid)
        controls_.grid->viewport()->update();
}

void MainWindow::invalidate_data_columns()
{
    QTableView* grid = controls_.grid;
    if (!grid)
        return;
    const int left = grid->columnViewportPosition(data_column);
    QRect area = grid->viewport()->rect();
    if (left > area.left())
        area.setLeft(left);
    grid->viewport()->update(area);
}

} // namespace tvr
