// The signal plot in the window: the panel under the list in a splitter (or in a window of its own),
// its View menu commands, the plotted points fed from the capture, and the link between a picked
// point and the frame list's selection.
#include "core/find.h"
#include "ui/main_window.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/database_signal.h"
#include "ui/plot/plot_link.h"
#include "ui/plot/plot_panel.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QAction>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tvr {

namespace {

// The window that holds the panel while it is detached; closing it puts the panel back.
class PlotWindow : public QWidget {
public:
    explicit PlotWindow(std::function<void()> closed) : closed_(std::move(closed))
    {
        setWindowTitle(QStringLiteral("Signal plot"));
        // The plot belongs to the main window: it never keeps the program running on its own.
        setAttribute(Qt::WA_QuitOnClose, false);
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        closed_(); // deletes this window later
    }

private:
    std::function<void()> closed_;
};

} // namespace

void MainWindow::build_plot(QWidget* list_side)
{
    plot_split_ = new QSplitter(Qt::Vertical, list_side->parentWidget());
    plot_split_->setObjectName(QStringLiteral("plot_split"));
    plot_split_->setChildrenCollapsible(false);
    plot_split_->addWidget(list_side);
    plot_panel_ = new PlotPanel([this](PlotFeed& feed) { plot_link_->rebuild(feed); }, plot_split_);
    plot_split_->addWidget(plot_panel_);
    plot_split_->setStretchFactor(0, 3);
    plot_split_->setStretchFactor(1, 2);
    plot_panel_->hide();
    plot_link_ = std::make_unique<PlotLink>(*engine_, *plot_panel_);

    ask_byte_signal_ = [this](const ByteSignal& initial) -> std::optional<ByteSignal> {
        ByteSignalDialog dialog(initial, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.value();
    };
    connect(plot_panel_, &PlotPanel::add_bytes_requested, this,
            [this] { guarded([this] { plot_bytes(); }); });
    connect(&plot_panel_->view(), &PlotView::point_picked, this,
            [this](std::size_t signal, double time) { plot_point_picked(signal, time); });
    auto* detach = new QToolButton(plot_panel_);
    detach->setText(QStringLiteral("Detach"));
    detach->setObjectName(QStringLiteral("plot_detach"));
    detach->setToolTip(QStringLiteral("Show the plot in a window of its own, or back under the list"));
    detach->setCheckable(true);
    connect(detach, &QToolButton::toggled, this, [this](bool on) { set_plot_detached(on); });
    plot_panel_->add_tool(detach);
}

void MainWindow::add_plot_actions(QMenu* view)
{
    Actions& a = actions_;
    a.plot = view->addAction(QStringLiteral("&Plot"));
    a.plot->setObjectName(QStringLiteral("plot_action"));
    a.plot->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    a.plot->setCheckable(true);
    addAction(a.plot);
    connect(a.plot, &QAction::toggled, this, [this](bool on) { show_plot(on); });
    a.plot_bytes = view->addAction(QStringLiteral("Plot &bytes..."));
    a.plot_bytes->setObjectName(QStringLiteral("plot_bytes_action"));
    addAction(a.plot_bytes);
    connect(a.plot_bytes, &QAction::triggered, this, [this] { guarded([this] { plot_bytes(); }); });
    // Right-click in the list: plot the signal row, the message's signals, or its bytes.
    QTableView* grid = controls_.grid;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QTableView::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        const QModelIndex index = grid->indexAt(at);
        if (!index.isValid())
            return;
        const SignalRowsModel::Row row = signal_feature_ ? signal_feature_->rows().row(index.row())
                                                         : SignalRowsModel::Row{index.row(), -1};
        QMenu menu(this);
        const bool known = signal_feature_ && signal_feature_->rows().message_at(row.source);
        if (known && row.signal >= 0) {
            menu.addAction(QStringLiteral("Plot signal"), this, [this, row] {
                guarded([this, row] { plot_message_signals(row.source, row.signal); });
            });
            menu.addAction(QStringLiteral("Plot signal for all buses"), this, [this, row] {
                guarded([this, row] { plot_message_signals(row.source, row.signal, true); });
            });
        }
        if (known) {
            menu.addAction(QStringLiteral("Plot all signals of the message"), this,
                           [this, row] { guarded([this, row] { plot_message_signals(row.source, -1); }); });
            menu.addAction(
                QStringLiteral("Plot all signals of the message for all buses"), this,
                [this, row] { guarded([this, row] { plot_message_signals(row.source, -1, true); }); });
        }
        menu.addAction(QStringLiteral("Plot bytes..."), this, [this] { guarded([this] { plot_bytes(); }); });
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
    // The list's selection moves the plot's cursor to the selected frame.
    connect(controls_.grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { plot_follow_selection(); });
}

void MainWindow::plot_sync()
{
    if (plot_link_)
        plot_link_->tick();
}

void MainWindow::show_plot(bool shown)
{
    if (actions_.plot && actions_.plot->isChecked() != shown) {
        const QSignalBlocker block(actions_.plot);
        actions_.plot->setChecked(shown);
    }
    if (plot_window_) {
        plot_window_->setVisible(shown);
        if (shown)
            plot_window_->raise();
    } else {
        plot_panel_->setVisible(shown);
        if (shown && !plot_sized_) {
            // The list keeps three fifths of the height the first time the plot opens.
            const int height = plot_split_->height();
            plot_split_->setSizes({height * 3 / 5, height - height * 3 / 5});
            plot_sized_ = true;
        }
    }
    if (shown)
        plot_link_->tick();
}

void MainWindow::set_plot_detached(bool detached)
{
    if (detached == plot_detached())
        return;
    if (auto* button = plot_panel_->findChild<QToolButton*>(QStringLiteral("plot_detach"));
        button && button->isChecked() != detached) {
        const QSignalBlocker block(button);
        button->setChecked(detached);
    }
    if (detached) {
        plot_window_ = new PlotWindow([this] {
            QMetaObject::invokeMethod(
                this, [this] { set_plot_detached(false); }, Qt::QueuedConnection);
        });
        plot_window_->setWindowIcon(windowIcon());
        plot_window_->resize(plot_panel_->size().expandedTo(QSize(900, 420)));
        plot_window_->layout()->addWidget(plot_panel_);
        plot_panel_->show();
        plot_window_->show();
    } else {
        QWidget* window = plot_window_;
        plot_window_ = nullptr;
        plot_split_->addWidget(plot_panel_);
        plot_panel_->show();
        window->deleteLater();
    }
    if (actions_.plot) {
        const QSignalBlocker block(actions_.plot);
        actions_.plot->setChecked(true);
    }
}

void MainWindow::set_byte_signal_asker(ByteSignalAsker asker)
{
    ask_byte_signal_ = std::move(asker);
}

void MainWindow::plot_signal(PlotSignal signal)
{
    plot_panel_->add_signal(std::move(signal));
    show_plot(true);
}

void MainWindow::plot_bytes()
{
    ByteSignal initial;
    initial.layout.length = 8;
    // Start from the selected row's message: its identifier, bus and first byte.
    const std::size_t row = current_row();
    if (row < engine_->row_count()) {
        const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
        const Frame& frame = engine_->store()[at.frame];
        initial.id = frame.id;
        initial.extended = (frame.flags & Extended) != 0;
        initial.bus = frame.bus;
    }
    const std::optional<ByteSignal> typed = ask_byte_signal_(initial);
    if (!typed)
        return;
    plot_signal(tvr::plot_signal(*typed));
}

void MainWindow::plot_message_signals(int row, int signal, bool every_bus)
{
    const DecodedMessage* message = signal_feature_ ? signal_feature_->rows().message_at(row) : nullptr;
    if (!message || row < 0 || static_cast<std::size_t>(row) >= engine_->row_count())
        throw std::runtime_error("No loaded database describes this message");
    // The database's own record keeps the decoder's view of the message valid while it is plotted.
    std::shared_ptr<const Database> database;
    std::optional<std::uint8_t> database_bus;
    for (const LoadedDatabase& loaded : signal_feature_->databases()) {
        if (loaded.database.get() == message->database) {
            database = loaded.database;
            database_bus = loaded.bus;
            break;
        }
    }
    if (!database)
        throw std::runtime_error("No loaded database describes this message");
    // A row's signal is the one on the row's bus; every bus the message was seen on gets its own line.
    const Frame& frame = engine_->store()[engine_->row_at(static_cast<unsigned>(row)).frame];
    std::vector<std::uint8_t> buses{frame.bus};
    if (every_bus) {
        buses.clear();
        for (const auto& [key, stats] : engine_->store().stats()) {
            if (key.second == definition_id(frame) && (!database_bus || key.first == *database_bus))
                buses.push_back(static_cast<std::uint8_t>(key.first));
        }
        std::sort(buses.begin(), buses.end());
    }
    const std::size_t count = message->message->signal_list.size();
    for (std::uint8_t bus : buses) {
        for (std::size_t i = 0; i < count; ++i) {
            if (signal < 0 || static_cast<std::size_t>(signal) == i)
                plot_panel_->add_signal(database_plot_signal(*message, i, database, bus));
        }
    }
    show_plot(true);
}

void MainWindow::plot_point_picked(std::size_t signal, double time)
{
    const std::optional<std::size_t> frame = plot_link_->frame_of(signal, time);
    if (!frame)
        return;
    // The row that shows the frame: its own row in the scroll log (found by time, then the frame
    // among the rows of that time), its message's row otherwise.
    const FrameStore& store = engine_->store();
    const Frame& picked = store[*frame];
    const auto frame_at = [this](std::size_t row) -> const Frame* {
        const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
        return at.offset == 0 ? &engine_->store()[at.frame] : nullptr;
    };
    const std::size_t rows = engine_->row_count();
    std::size_t row = 0;
    if (scroll_log()) {
        const auto first = row_at_time(rows, picked.time, true, frame_at);
        if (!first)
            return;
        row = *first;
    }
    for (; row < rows; ++row) {
        const Frame* shown = frame_at(row);
        if (!shown)
            continue;
        if (scroll_log() && shown->time > picked.time)
            return; // filtered out of the list
        if (scroll_log() ? shown == &picked : message_key(*shown) == message_key(picked)) {
            const QSignalBlocker block(controls_.grid->selectionModel());
            select_row(row);
            return;
        }
    }
}

void MainWindow::plot_follow_selection()
{
    if (!plot_panel_ || plot_panel_->feed().size() == 0)
        return;
    const std::size_t row = current_row();
    if (row >= engine_->row_count())
        return;
    const DisplayRow at = engine_->row_at(static_cast<unsigned>(row));
    plot_panel_->view().set_cursor(
        plot_seconds(engine_->store()[at.frame].time, engine_->capture().tick_hz()));
}

} // namespace tvr
