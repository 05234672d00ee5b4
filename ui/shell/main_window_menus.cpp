// The menu bar, and the window's own commands in it: Capture (the buttons' keys), View (relative
// time, columns, colours, dark theme) and Help; the features add the rest by id.
#include "ui/shell/main_window.h"

#include "engine/engine.h"
#include "ui/list/data_delegate.h"
#include "ui/list/frame_table.h"
#include "ui/shell/canvas.h"
#include "ui/shell/status_lines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

namespace tvr {

// The titles and the bound of 5 go together: menus_[i] holds the menu made from titles[i], so a
// menu added or moved here shifts the index of those after it.
void MainWindow::build_menus()
{
    const char* titles[] = {"&File", "&Edit", "&Capture", "&View", "&Help"};
    for (int i = 0; i < 5; ++i)
        menus_[i] = menuBar()->addMenu(QString::fromLatin1(titles[i]));
}

// Commands here have no logic of their own: each one clicks a button of the window, so a shortcut
// and a mouse press run the same handlers.
void MainWindow::build_capture_menu()
{
    Actions& a = actions_;
    const Controls& k = controls_;
    // Each command presses its button, when the button would take the press.
    auto press = [this](QAction* action, QAbstractButton* b) {
        // The lambda keeps a copy of the button pointer, so the buttons must already exist when
        // this menu is built.
        connect(action, &QAction::triggered, this, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    a.start = add_action(MenuId::capture, "start_action", QStringLiteral("&Start"), QKeySequence(Qt::Key_F5));
    press(a.start, k.start);
    a.stop = add_action(MenuId::capture, "stop_action", QStringLiteral("S&top"),
                        QKeySequence(Qt::SHIFT | Qt::Key_F5));
    press(a.stop, k.stop);
    a.demo = add_action(MenuId::capture, "demo_action", QStringLiteral("&Demo"),
                        QKeySequence(Qt::CTRL | Qt::Key_F5));
    press(a.demo, k.demo);
    menu(MenuId::capture)->addSeparator();
    // The numbers run from 1 while the array runs from 0: n = 2 gives "mark3_action", the text
    // "Mark &3", the key Ctrl+3 and the button k.mark[2].
    for (int n = 0; n < 3; ++n) {
        const std::string name = "mark" + std::to_string(n + 1) + "_action";
        a.mark[n] = add_action(MenuId::capture, name, QStringLiteral("Mark &%1").arg(n + 1),
                               QKeySequence(Qt::CTRL | (Qt::Key_1 + n)));
        press(a.mark[n], k.mark[n]);
    }
    menu(MenuId::capture)->addSeparator();
    a.scroll_log = add_action(MenuId::capture, "scroll_log_action", QStringLiteral("Scroll &log"),
                              QKeySequence(Qt::CTRL | Qt::Key_L));
    a.scroll_log->setCheckable(true);
    press(a.scroll_log, k.scroll_log);
}

void MainWindow::build_view_menu()
{
    Actions& a = actions_;
    // Handlers run inside guarded because a command may throw; set_time_reference does so when it
    // has no usable row.
    auto run = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this,
                [this, handler = std::move(handler)] { guarded(handler); });
    };
    QMenu* view = menu(MenuId::view);
    view->addSeparator();
    a.time_reference =
        add_action(MenuId::view, "time_reference", QStringLiteral("&Time relative to selected frame"),
                   QKeySequence(Qt::CTRL | Qt::Key_T));
    run(a.time_reference, [this] { set_time_reference(); });
    a.absolute_time = add_action(MenuId::view, "absolute_time", QStringLiteral("&Absolute times only"));
    run(a.absolute_time, [this] { clear_time_reference(); });
    a.columns = view->addMenu(QStringLiteral("&Columns"));
    a.columns->setObjectName(QStringLiteral("columns_menu"));
    // Filled again at each opening, since the protocol, the column order, the hidden set and the
    // time origin can all have changed since the last one.
    connect(a.columns, &QMenu::aboutToShow, this, [this] { build_columns_menu(); });
    view->addSeparator();
    a.identifier_colours =
        add_action(MenuId::view, "identifier_colours", QStringLiteral("&Colour per identifier"));
    a.identifier_colours->setCheckable(true);
    // Qt flips a checkable action before it emits triggered, so isChecked() already gives the
    // state the user asked for.
    run(a.identifier_colours, [this] { set_identifier_colours(actions_.identifier_colours->isChecked()); });
    a.compact = add_action(MenuId::view, "compact_controls", QStringLiteral("Co&mpact controls"));
    a.compact->setCheckable(true);
    run(a.compact, [this] {
        compact_chosen_ = actions_.compact->isChecked();
        // This must read compact_auto_ before the next line clears it. If the controls had gone
        // compact by themselves and the user unticks the command, full_chosen_ becomes true;
        // unticking a compact mode the user had picked leaves it false.
        full_chosen_ = !compact_chosen_ && compact_auto_;
        compact_auto_ = false;
        set_compact(compact_chosen_);
        // The word that the controls went into one row by themselves is not left standing once the
        // user has chosen the full ones.
        if (!compact_chosen_ && status_text() == compact_by_itself_text())
            show_status(QStringLiteral("Full controls, as chosen (View > Compact controls)"));
    });
    a.dark_theme = add_action(MenuId::view, "dark_theme", QStringLiteral("&Dark theme"));
    a.dark_theme->setCheckable(true);
    run(a.dark_theme, [this] { set_theme(actions_.dark_theme->isChecked() ? Theme::dark : Theme::light); });
    // This first filling needs actions_.columns, created above, and also the model and the grid's
    // header, so build_grid has to run before this method.
    build_columns_menu();
}

void MainWindow::build_help_menu()
{
    controls_.manual =
        add_action(MenuId::help, "manual", QStringLiteral("&User manual"), QKeySequence(Qt::Key_F1));
    // F1 works whichever control has the focus, and the key never reaches that control.
    controls_.manual->setShortcutContext(Qt::ApplicationShortcut);
    connect(controls_.manual, &QAction::triggered, this, [this] { show_manual(); });
}

// Runs on a menu that may already be filled. Clearing it deletes the actions the menu owns, and
// their connections go with them, so repeated openings do not pile up handlers.
void MainWindow::build_columns_menu()
{
    QMenu* menu = actions_.columns;
    menu->clear();
    const Protocol protocol = model_->protocol();
    // The same numbering as set_index in the list code; hidden_ and order_ are both indexed by it,
    // so the two must agree.
    const int set = protocol == Protocol::lin ? 1 : 0;
    QHeaderView* header = controls_.grid->horizontalHeader();
    // The columns of the protocol's set, in the order shown.
    for (int visual = 0; visual < column_count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const auto column = static_cast<Column>(logical);
        // Width 0 marks a column that the protocol's set does not have. Relative time is exempt
        // because apply_user_columns gives it a width of its own while a time origin is set; the
        // next test decides on it instead.
        if (column_width(column, protocol, data_base_) == 0 && column != Column::relative_time)
            continue;
        if (column == Column::relative_time && !model_->look().time_origin)
            continue;
        const std::string_view title = column_title(column, protocol);
        // The length is passed along because a string_view need not end in a null character.
        QAction* a = menu->addAction(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
        a->setCheckable(true);
        a->setChecked(hidden_[set].count(logical) == 0);
        // The identifier column stays: a row without it cannot be read.
        a->setEnabled(column != Column::id);
        // Connected only after setChecked, so filling the menu does not itself hide or show
        // columns. The tick means shown, hence the negation.
        connect(a, &QAction::toggled, this,
                [this, column](bool shown) { set_column_hidden(column, !shown); });
    }
    menu->addSeparator();
    // Only the current protocol's hidden set and order are reset; the other set keeps the user's
    // choices.
    connect(menu->addAction(QStringLiteral("&Reset columns")), &QAction::triggered, this,
            [this] { reset_columns(); });
}

// Returns an engine row, not a view row. When nothing is selected, or the row found is not an
// engine row, the result is shown_rows(), one past the last valid row, so callers must check the
// range before using it.
std::size_t MainWindow::current_row() const
{
    const QModelIndex current = controls_.grid->currentIndex();
    const auto* selection = controls_.grid->selectionModel();
    // View rows are engine rows unless a feature's model shows rows between them.
    auto to_engine = [this](int view) {
        const int row = engine_row(view);
        return row < 0 ? shown_rows() : static_cast<std::size_t>(row);
    };
    // The current cell can stay on a row that a Ctrl+click has just deselected, so it counts only
    // while its row is selected; otherwise the first entry of the selection is taken.
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return to_engine(current.row());
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? shown_rows() : to_engine(rows.front().row());
}

void MainWindow::select_row(std::size_t row)
{
    QTableView* grid = controls_.grid;
    const QModelIndex index = grid->model()->index(view_row(row), 0);
    // One call moves both the current index and the selection, so current_row then finds this row
    // by its first test.
    grid->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
    each_feature([](WindowFeature& f) { f.row_selected(); });
}

// The first entry is the leading one: for {40, 12, 55}, row 40 replaces the old selection, becomes
// current and is centred, then 12 and 55 are added without scrolling. The features get
// row_selected once, before the others are added.
void MainWindow::select_rows(const std::vector<std::size_t>& rows)
{
    if (rows.empty())
        return;
    select_row(rows.front());
    QTableView* grid = controls_.grid;
    QItemSelection more;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A negative result means the row has no place in the view, and it is skipped.
        const int at = view_row(rows[i]);
        if (at >= 0)
            more.select(grid->model()->index(at, 0),
                        grid->model()->index(at, grid->model()->columnCount() - 1));
    }
    // Select without Clear keeps the row that select_row has just chosen.
    grid->selectionModel()->select(more, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MainWindow::set_time_reference()
{
    const std::size_t row = current_row();
    if (row >= engine_->row_count())
        throw std::runtime_error("Select the frame that times are to be measured from");
    const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
    model_->look().time_origin = engine_->store()[at.frame].time;
    // Set before apply_user_columns, which reads the origin to decide whether the relative time
    // column gets its width of 120.
    apply_user_columns();
    invalidate_list();
}

void MainWindow::clear_time_reference()
{
    model_->look().time_origin.reset();
    apply_user_columns();
    invalidate_list();
}

void MainWindow::set_theme(Theme theme)
{
    theme_ = theme;
    const QPalette p = theme_palette(theme);
    const ThemeColours& colours = theme_colours(theme);
    // Every widget of the window, the list and its header included, takes the one palette.
    setPalette(p);
    // Children that are windows themselves, such as dialogs and popup menus, are passed over.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow())
            w->setPalette(p);
    canvas_->set_colours(colours);
    status_lines_->set_colours(colours);
    // The delegate keeps its own colour for changed bytes, which the palette does not reach. The
    // cast yields null if another kind of delegate is installed, and the step is then skipped.
    if (auto* data = qobject_cast<DataDelegate*>(controls_.grid->itemDelegateForColumn(data_column)))
        data->set_colour(colours.changed);
    model_->look().theme = theme;
    // The theme can be set before the View menu exists, hence the null test. setChecked does not
    // emit triggered, so ticking the command here does not call set_theme again.
    if (actions_.dark_theme)
        actions_.dark_theme->setChecked(theme == Theme::dark);
    each_feature([theme](WindowFeature& f) { f.theme_changed(theme); });
    invalidate_list();
    update();
}

void MainWindow::set_identifier_colours(bool on)
{
    model_->look().identifier_colours = on;
    // As with the theme, the action may not be built yet, and setting its tick does not run its
    // handler again.
    if (actions_.identifier_colours)
        actions_.identifier_colours->setChecked(on);
    invalidate_list();
}

} // namespace tvr
