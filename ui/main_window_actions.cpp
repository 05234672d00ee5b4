// The menus beside the controls and their keys: Edit (copy), Capture (the buttons' keys), View (find,
// go to, markers, relative time, columns, colours, dark theme); and what they do.
#include "ui/main_window.h"

#include "core/find.h"
#include "ui/canvas.h"
#include "ui/data_delegate.h"
#include "ui/details.h"
#include "ui/find_bar.h"
#include "ui/frame_table.h"
#include "ui/signals/signal_feature.h"
#include "ui/status_lines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

#include "ui/copy.h"

namespace tvr {

namespace {

QAction* command(QMenu* menu, const char* text, const QKeySequence& keys, const char* name)
{
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    return a;
}

} // namespace

void MainWindow::build_actions()
{
    Actions& a = actions_;
    const Controls& k = controls_;
    auto press = [this](QAction* action, QAbstractButton* b) {
        addAction(action);
        connect(action, &QAction::triggered, this, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    auto run = [this](QAction* action, std::function<void()> handler) {
        addAction(action);
        connect(action, &QAction::triggered, this,
                [this, handler = std::move(handler)] { guarded(handler); });
    };

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Ctrl+C is the list's own key (the filter boxes keep theirs); the menu shows it.
    a.copy_rows = command(edit, "&Copy rows\tCtrl+C", {}, "copy_rows");
    run(a.copy_rows, [this] { copy_rows(); });
    a.copy_details =
        command(edit, "Copy frame &details", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "copy_details");
    run(a.copy_details, [this] { copy_details(); });

    QMenu* capture = menuBar()->addMenu(QStringLiteral("&Capture"));
    a.start = command(capture, "&Start", QKeySequence(Qt::Key_F5), "start_action");
    press(a.start, k.start);
    a.stop = command(capture, "S&top", QKeySequence(Qt::SHIFT | Qt::Key_F5), "stop_action");
    press(a.stop, k.stop);
    a.demo = command(capture, "&Demo", QKeySequence(Qt::CTRL | Qt::Key_F5), "demo_action");
    press(a.demo, k.demo);
    capture->addSeparator();
    for (int n = 0; n < 3; ++n) {
        const QByteArray text = "Mark &" + QByteArray::number(n + 1);
        const QByteArray name = "mark" + QByteArray::number(n + 1) + "_action";
        a.mark[n] =
            command(capture, text.constData(), QKeySequence(Qt::CTRL | (Qt::Key_1 + n)), name.constData());
        press(a.mark[n], k.mark[n]);
    }
    capture->addSeparator();
    a.scroll_log = command(capture, "Scroll &log", QKeySequence(Qt::CTRL | Qt::Key_L), "scroll_log_action");
    a.scroll_log->setCheckable(true);
    press(a.scroll_log, k.scroll_log);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    a.find = command(view, "&Find...", QKeySequence::Find, "find_action");
    run(a.find, [this] { find_bar_->open_find(); });
    a.find_next = command(view, "Find &next", QKeySequence(Qt::Key_F3), "find_next_action");
    run(a.find_next, [this] { find(true); });
    a.find_previous =
        command(view, "Find &previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), "find_previous_action");
    run(a.find_previous, [this] { find(false); });
    a.go_to_time = command(view, "&Go to time...", QKeySequence(Qt::CTRL | Qt::Key_G), "go_to_action");
    run(a.go_to_time, [this] { find_bar_->open_go_to(); });
    a.next_marker = command(view, "Next &marker", QKeySequence(Qt::Key_F2), "next_marker_action");
    run(a.next_marker, [this] { step_marker(true); });
    a.previous_marker =
        command(view, "Previous m&arker", QKeySequence(Qt::SHIFT | Qt::Key_F2), "previous_marker_action");
    run(a.previous_marker, [this] { step_marker(false); });
    view->addSeparator();
    a.time_reference = command(view, "&Time relative to selected frame", QKeySequence(Qt::CTRL | Qt::Key_T),
                               "time_reference");
    run(a.time_reference, [this] { set_time_reference(); });
    a.absolute_time = command(view, "&Absolute times only", {}, "absolute_time");
    run(a.absolute_time, [this] { clear_time_reference(); });
    a.columns = view->addMenu(QStringLiteral("&Columns"));
    a.columns->setObjectName(QStringLiteral("columns_menu"));
    connect(a.columns, &QMenu::aboutToShow, this, [this] { build_columns_menu(); });
    view->addSeparator();
    a.identifier_colours = command(view, "&Colour per identifier", {}, "identifier_colours");
    a.identifier_colours->setCheckable(true);
    run(a.identifier_colours, [this] { set_identifier_colours(actions_.identifier_colours->isChecked()); });
    a.dark_theme = command(view, "&Dark theme", {}, "dark_theme");
    a.dark_theme->setCheckable(true);
    run(a.dark_theme, [this] { set_theme(actions_.dark_theme->isChecked() ? Theme::dark : Theme::light); });
    view->addSeparator();
    add_plot_actions(view);

    connect(find_bar_, &FindBar::find, this,
            [this](bool forward) { guarded([this, forward] { find(forward); }); });
    connect(find_bar_, &FindBar::go_to_time, this, [this] { guarded([this] { go_to_time(); }); });
    connect(find_bar_, &FindBar::marker, this,
            [this](bool forward) { guarded([this, forward] { step_marker(forward); }); });
    connect(find_bar_, &FindBar::closed, this, [this] { controls_.grid->setFocus(); });
    build_columns_menu();
}

void MainWindow::build_columns_menu()
{
    QMenu* menu = actions_.columns;
    menu->clear();
    const Protocol protocol = model_->protocol();
    const int set = protocol == Protocol::lin ? 1 : 0;
    QHeaderView* header = controls_.grid->horizontalHeader();
    // The columns of the protocol's set, in the order shown.
    for (int visual = 0; visual < column_count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const auto column = static_cast<Column>(logical);
        if (column_width(column, protocol, data_base_) == 0 && column != Column::relative_time)
            continue;
        if (column == Column::relative_time && !model_->look().time_origin)
            continue;
        const std::string_view title = column_title(column, protocol);
        QAction* a = menu->addAction(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
        a->setCheckable(true);
        a->setChecked(hidden_[set].count(logical) == 0);
        // The identifier column stays: a row without it cannot be read.
        a->setEnabled(column != Column::id);
        connect(a, &QAction::toggled, this,
                [this, column](bool shown) { set_column_hidden(column, !shown); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("&Reset columns")), &QAction::triggered, this,
            [this] { reset_columns(); });
}

std::size_t MainWindow::current_row() const
{
    const QModelIndex current = controls_.grid->currentIndex();
    const auto* selection = controls_.grid->selectionModel();
    // View rows are engine rows unless signal rows are shown between them.
    auto engine_row = [this](int view_row) {
        const int row = signal_feature_ ? signal_feature_->source_row(view_row) : view_row;
        return row < 0 ? engine_->row_count() : static_cast<std::size_t>(row);
    };
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return engine_row(current.row());
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? engine_->row_count() : engine_row(rows.front().row());
}

void MainWindow::select_row(std::size_t row)
{
    QTableView* grid = controls_.grid;
    const int view_row =
        signal_feature_ ? signal_feature_->view_row(static_cast<int>(row)) : static_cast<int>(row);
    const QModelIndex index = grid->model()->index(view_row, 0);
    grid->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
    follow_paused_ = true;
}

namespace {

RowFrame rows_of(const Engine& e)
{
    return [&e](std::size_t row) -> const Frame* {
        const DisplayRow at = e.row_at(static_cast<unsigned>(row));
        return at.offset == 0 ? &e.store()[at.frame] : nullptr;
    };
}

} // namespace

void MainWindow::find(bool forward)
{
    const FindControls& f = find_bar_->ui();
    if (f.text->text().trimmed().isEmpty()) {
        find_bar_->open_find();
        return;
    }
    const auto by = static_cast<FindBy>(std::max(0, f.by->currentIndex()));
    FindQuery query;
    try {
        query = find_query(by, f.text->text().toStdString());
    } catch (const std::runtime_error& e) {
        find_bar_->show();
        find_bar_->show_message(QString::fromStdString(e.what()), true);
        return;
    }
    query.name_of = message_names_;
    const auto row = find_row(engine_->row_count(), current_row(), forward, rows_of(*engine_),
                              [&query](const Frame& frame) { return query.matches(frame); });
    find_bar_->show();
    if (!row) {
        find_bar_->show_message(QStringLiteral("Not found"), true);
        return;
    }
    find_bar_->show_message(QStringLiteral("Row %1").arg(*row + 1), false);
    select_row(*row);
}

void MainWindow::go_to_time()
{
    const FindControls& f = find_bar_->ui();
    std::uint64_t ticks = 0;
    try {
        ticks = parse_time(f.time->text().toStdString(), engine_->capture().tick_hz());
    } catch (const std::runtime_error& e) {
        find_bar_->show();
        find_bar_->show_message(QString::fromStdString(e.what()), true);
        return;
    }
    const auto row = row_at_time(engine_->row_count(), ticks, scroll_log(), rows_of(*engine_));
    if (!row) {
        find_bar_->show_message(QStringLiteral("The list is empty"), true);
        return;
    }
    find_bar_->show_message(QStringLiteral("Row %1").arg(*row + 1), false);
    select_row(*row);
}

void MainWindow::step_marker(bool forward)
{
    // Without a selection: the first marker from the top, or the last from the bottom.
    const auto row = marker_row(engine_->row_count(), current_row(), forward, rows_of(*engine_));
    if (!row) {
        find_bar_->show();
        find_bar_->show_message(forward ? QStringLiteral("No marker after this row")
                                        : QStringLiteral("No marker before this row"),
                                true);
        return;
    }
    find_bar_->show_message(QStringLiteral("Marker on row %1").arg(*row + 1), false);
    select_row(*row);
}

void MainWindow::set_time_reference()
{
    const std::size_t row = current_row();
    if (row >= engine_->row_count())
        throw std::runtime_error("Select the frame that times are to be measured from");
    const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
    model_->look().time_origin = engine_->store()[at.frame].time;
    apply_user_columns();
    invalidate_list();
}

void MainWindow::clear_time_reference()
{
    model_->look().time_origin.reset();
    apply_user_columns();
    invalidate_list();
}

void MainWindow::set_message_names(std::function<std::string(const Frame&)> name_of)
{
    message_names_ = std::move(name_of);
    find_bar_->set_names_available(static_cast<bool>(message_names_));
}

void MainWindow::copy_rows()
{
    const QString text = selected_rows_text(*controls_.grid);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MainWindow::copy_details()
{
    const std::size_t row = current_row();
    if (row >= engine_->row_count())
        throw std::runtime_error("Select the frame whose details are to be copied");
    const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
    QString text =
        QString::fromStdString(frame_details_text(engine_->store()[at.frame], engine_->capture().tick_hz()));
    QApplication::clipboard()->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MainWindow::set_theme(Theme theme)
{
    theme_ = theme;
    const QPalette p = theme_palette(theme);
    const ThemeColours& colours = theme_colours(theme);
    // Every widget of the window, the list and its header included, takes the one palette.
    setPalette(p);
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow())
            w->setPalette(p);
    canvas_->set_colours(colours);
    status_lines_->set_colours(colours);
    if (auto* data = qobject_cast<DataDelegate*>(controls_.grid->itemDelegateForColumn(data_column)))
        data->set_colour(colours.changed);
    model_->look().theme = theme;
    if (actions_.dark_theme)
        actions_.dark_theme->setChecked(theme == Theme::dark);
    show_pending();
    invalidate_list();
    update();
}

void MainWindow::set_identifier_colours(bool on)
{
    model_->look().identifier_colours = on;
    if (actions_.identifier_colours)
        actions_.identifier_colours->setChecked(on);
    invalidate_list();
}

} // namespace tvr
