// Where the features' panels stand: under the list (sharing its height), to its right (sharing its
// width) or in a tab beside the list's; the list keeps its rows and columns beside them.
#include "ui/shell/main_window.h"

#include "ui/list/frozen_columns.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tvr {

void MainWindow::place(Place where, QWidget* widget)
{
    if (where == Place::bar) {
        // Bars take the controls' font.
        widget->setFont(canvas_->font());
        bar_area_->addWidget(widget);
        return;
    }
    if (std::find(panels_.begin(), panels_.end(), widget) == panels_.end()) {
        panels_.push_back(widget);
        widget->installEventFilter(this);
    }
    if (where == Place::right_of_list || where == Place::list_tab) {
        dock_by_list(where, widget);
        update_list_minimum();
        return;
    }
    // The list keeps three fifths of the height the first time a panel beside it is shown, and its
    // eight rows while one is.
    list_split_->addWidget(widget);
    list_split_->setStretchFactor(list_split_->indexOf(widget), 2);
    update_list_minimum();
}

QWidget* MainWindow::list_area() const
{
    if (list_side_)
        return list_side_;
    if (list_tabs_)
        return list_tabs_;
    return controls_.grid;
}

void MainWindow::dock_by_list(Place where, QWidget* widget)
{
    QTableView* grid = controls_.grid;
    const bool tabs = where == Place::list_tab;
    // From one arrangement to the other: the list first stands alone again.
    if ((tabs && list_side_) || (!tabs && list_tabs_)) {
        if (widget->parentWidget() && list_area()->isAncestorOf(widget))
            list_split_->addWidget(widget);
        tidy_list_area();
    }
    if (!tabs) {
        if (!list_side_) {
            list_side_ = new QSplitter(Qt::Horizontal, canvas_);
            list_side_->setObjectName(QStringLiteral("list_side"));
            list_side_->setChildrenCollapsible(false);
            list_side_->addWidget(grid);
            list_side_->setStretchFactor(0, 3);
            list_side_->show();
        }
        if (list_side_->indexOf(widget) < 0) {
            list_side_->addWidget(widget);
            list_side_->setStretchFactor(list_side_->indexOf(widget), 2);
            grid->show();
            widget->show();
            update_list_minimum();
            layout_controls();
            // The list keeps three fifths of the width, and at least its identifier and Data columns.
            const int width = list_side_->width();
            list_side_->setSizes({std::max(width * 3 / 5, list_min_width()), width - width * 3 / 5});
        }
    } else {
        if (!list_tabs_) {
            list_tabs_ = new QTabWidget(canvas_);
            list_tabs_->setObjectName(QStringLiteral("list_tabs"));
            list_tabs_->setDocumentMode(true);
            list_tabs_->addTab(grid, QStringLiteral("List"));
            list_tabs_->show();
        }
        if (list_tabs_->indexOf(widget) < 0)
            list_tabs_->addTab(widget, widget->windowTitle());
        // The panel was asked for: its tab comes to the front.
        list_tabs_->setCurrentWidget(widget);
    }
    if (list_side_) {
        grid->show();
        widget->show();
    }
    update_list_minimum();
    layout_controls();
    show_data_column();
}

void MainWindow::show_data_column()
{
    // Once the list has its new width: a list narrower than its columns shows the Data column
    // beside the identifier that stays at its left edge.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QTableView* grid = controls_.grid;
            const QHeaderView* header = grid->horizontalHeader();
            const int data_end = header->sectionPosition(data_column) + header->sectionSize(data_column);
            const int shown = grid->viewport()->width();
            if (!header->isSectionHidden(data_column) &&
                data_end - grid->horizontalScrollBar()->value() > shown)
                grid->horizontalScrollBar()->setValue(data_end - shown);
        },
        Qt::QueuedConnection);
}

void MainWindow::tidy_list_area()
{
    QWidget* area = list_side_ ? static_cast<QWidget*>(list_side_) : list_tabs_;
    if (!area)
        return;
    for (QObject* panel : panels_)
        if (area->isAncestorOf(static_cast<QWidget*>(panel)))
            return;
    // No panel stands by the list any more: the list goes back on the canvas alone.
    QTableView* grid = controls_.grid;
    const bool focused = grid->hasFocus();
    grid->setParent(canvas_);
    grid->show();
    if (focused)
        grid->setFocus();
    // Called from commands and queued calls, never from the splitter's or the tabs' own events.
    list_side_ = nullptr;
    list_tabs_ = nullptr;
    delete area;
    grid->setMinimumWidth(0);
    canvas_->setMinimumWidth(canvas_min_width);
    layout_controls();
}

int MainWindow::list_min_width() const
{
    const QTableView* grid = controls_.grid;
    const QHeaderView* header = grid->horizontalHeader();
    int width = 0;
    if (const auto* frozen = grid->findChild<FrozenColumns*>(QString(), Qt::FindDirectChildrenOnly))
        for (int s : frozen->kept_sections())
            width += header->sectionSize(s);
    if (!header->isSectionHidden(data_column))
        width += header->sectionSize(data_column);
    return width + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() + 4;
}

} // namespace tvr
