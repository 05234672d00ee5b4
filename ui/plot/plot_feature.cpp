#include "ui/plot/plot_feature.h"

#include "core/display.h"
#include "core/find.h"
#include "engine/frame_list.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "ui/list/frame_table.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/database_signal.h"
#include "ui/plot/plot_link.h"
#include "ui/plot/plot_panel.h"
#include "ui/plot/signal_chooser.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"
#include "ui/trace/trace_feature.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tvr {

namespace {

void paint_window(QWidget& window, Theme theme)
{
    const QPalette palette = theme_palette(theme);
    window.setPalette(palette);
    for (QWidget* child : window.findChildren<QWidget*>())
        child->setPalette(palette);
}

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

PlotFeature::PlotFeature(WindowHost& host) : host_(host)
{
    panel_ = new PlotPanel([this](PlotFeed& feed) { link_->rebuild(feed); });
    panel_->setWindowTitle(QStringLiteral("Plot")); // its tab's title when it stands in a tab
    panel_->hide();
    host.place(Place::beside_list, panel_);
    link_ = std::make_unique<PlotLink>(host.frames(), host.capture_state(), *panel_);

    ask_byte_signal_ = [this](const ByteSignal& initial) -> std::optional<ByteSignal> {
        ByteSignalDialog dialog(initial, &host_.widget());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.value();
    };
    connect(panel_, &PlotPanel::add_bytes_requested, this,
            [this] { host_.guarded([this] { plot_bytes(); }); });
    ask_signals_ = [this](const std::vector<ChooserMessage>& messages) -> std::optional<ChosenSignals> {
        SignalChooser chooser(messages, &host_.widget());
        if (chooser.exec() != QDialog::Accepted)
            return std::nullopt;
        return chooser.value();
    };
    connect(panel_, &PlotPanel::add_signal_requested, this,
            [this] { host_.guarded([this] { add_signals(); }); });
    connect(&panel_->view(), &PlotView::point_picked, this,
            [this](std::size_t signal, double time) { point_picked(signal, time); });
    auto* detach = new QToolButton(panel_);
    detach->setText(QStringLiteral("Detach"));
    detach->setObjectName(QStringLiteral("plot_detach"));
    detach->setToolTip(QStringLiteral("Show the plot in a window of its own, or back under the list"));
    detach->setCheckable(true);
    connect(detach, &QToolButton::toggled, this, [this](bool on) { set_detached(on); });
    panel_->add_tool(detach);
    build_actions();
}

PlotFeature::~PlotFeature()
{
    link_.reset(); // a reader of the engine's store
    delete window_;
}

void PlotFeature::build_actions()
{
    action_ = host_.add_action(MenuId::view, "plot_action", QStringLiteral("&Plot"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    host_.menu(MenuId::view)->insertSeparator(action_);
    action_->setCheckable(true);
    connect(action_, &QAction::toggled, this, [this](bool on) { show_plot(on); });
    QAction* bytes = host_.add_action(MenuId::view, "plot_bytes_action", QStringLiteral("Plot &bytes..."));
    connect(bytes, &QAction::triggered, this, [this] { host_.guarded([this] { plot_bytes(); }); });
    // Where the docked plot stands; the list keeps its rows under it and its columns beside it.
    QMenu* where = host_.menu(MenuId::view)->addMenu(QStringLiteral("Plot p&osition"));
    where->setObjectName(QStringLiteral("plot_position_menu"));
    auto* choices = new QActionGroup(where);
    const struct {
        const char* id;
        const char* text;
        Place place;
    } positions[] = {{"plot_below", "&Below the list", Place::beside_list},
                     {"plot_beside", "Beside the &list", Place::right_of_list},
                     {"plot_in_tab", "In a &tab", Place::list_tab}};
    for (std::size_t i = 0; i < 3; ++i) {
        QAction* a = where->addAction(QString::fromLatin1(positions[i].text));
        a->setObjectName(QLatin1String(positions[i].id));
        a->setCheckable(true);
        a->setChecked(positions[i].place == position_);
        choices->addAction(a);
        const Place place = positions[i].place;
        connect(a, &QAction::triggered, this, [this, place] { set_position(place); });
        position_actions_[i] = a;
    }
    // Right-click in the list: plot the signal row, the message's signals, or its bytes.
    QTableView* grid = &host_.list();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QTableView::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        const QModelIndex index = grid->indexAt(at);
        if (!index.isValid())
            return;
        SignalFeature* signals_ = host_.feature<SignalFeature>();
        const SignalRowsModel::Row row =
            signals_ ? signals_->rows().row(index.row()) : SignalRowsModel::Row{index.row(), -1};
        QMenu menu(&host_.widget());
        const bool known = signals_ && signals_->rows().message_at(row.source);
        const auto add = [&](const QString& text, int signal, bool every_bus) {
            menu.addAction(text, this, [this, row, signal, every_bus] {
                host_.guarded(
                    [this, row, signal, every_bus] { plot_message_signals(row.source, signal, every_bus); });
            });
        };
        if (known && row.signal >= 0) {
            add(QStringLiteral("Plot signal"), row.signal, false);
            add(QStringLiteral("Plot signal for all buses"), row.signal, true);
        }
        if (known) {
            add(QStringLiteral("Plot all signals of the message"), -1, false);
            add(QStringLiteral("Plot all signals of the message for all buses"), -1, true);
        }
        menu.addAction(QStringLiteral("Plot bytes..."), this,
                       [this] { host_.guarded([this] { plot_bytes(); }); });
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
    list_model_changed();
}

void PlotFeature::list_model_changed()
{
    // The list's selection moves the plot's cursor to the selected frame.
    connect(host_.list().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { follow_selection(); });
}

void PlotFeature::describe(FrameDetails& details)
{
    // With a database that knows the message, the box offers to plot its signals.
    SignalFeature* signals_ = host_.feature<SignalFeature>();
    if (!signals_ || !signals_->rows().message_at(static_cast<int>(details.row)))
        return;
    const int row = static_cast<int>(details.row);
    details.buttons.push_back({"Plot", [this, row] { plot_message_signals(row, -1); }});
}

void PlotFeature::sync()
{
    if (link_)
        link_->tick();
}

void PlotFeature::show_plot(bool shown)
{
    if (action_ && action_->isChecked() != shown) {
        const QSignalBlocker block(action_);
        action_->setChecked(shown);
    }
    if (window_) {
        window_->setVisible(shown);
        if (shown)
            window_->raise();
    } else if (position_ == Place::beside_list) {
        panel_->setVisible(shown);
    } else if (shown) {
        host_.place(position_, panel_);
    } else {
        // Hidden, the plot waits under the list, and the list stands alone again.
        panel_->setVisible(false);
        host_.place(Place::beside_list, panel_);
    }
    if (shown)
        link_->tick();
}

void PlotFeature::set_detached(bool detached)
{
    if (detached == this->detached())
        return;
    if (auto* button = panel_->findChild<QToolButton*>(QStringLiteral("plot_detach"));
        button && button->isChecked() != detached) {
        const QSignalBlocker block(button);
        button->setChecked(detached);
    }
    if (detached) {
        window_ = new PlotWindow([this] {
            QMetaObject::invokeMethod(
                this, [this] { set_detached(false); }, Qt::QueuedConnection);
        });
        window_->setWindowIcon(host_.widget().windowIcon());
        window_->resize(panel_->size().expandedTo(QSize(900, 420)));
        window_->layout()->addWidget(panel_);
        paint_window(*window_, host_.theme());
        panel_->show();
        window_->show();
    } else {
        QWidget* window = window_;
        window_ = nullptr;
        host_.place(position_, panel_);
        panel_->show();
        window->deleteLater();
    }
    if (action_) {
        const QSignalBlocker block(action_);
        action_->setChecked(true);
    }
}

void PlotFeature::theme_changed(Theme theme)
{
    panel_->view().set_theme(theme);
    // The detached window is not the main window's child: it takes the theme here.
    if (window_)
        paint_window(*window_, theme);
}

void PlotFeature::set_position(Place position)
{
    if (position != Place::right_of_list && position != Place::list_tab)
        position = Place::beside_list;
    for (std::size_t i = 0; i < 3; ++i)
        if (position_actions_[i])
            position_actions_[i]->setChecked(static_cast<int>(i) == (position == Place::beside_list     ? 0
                                                                     : position == Place::right_of_list ? 1
                                                                                                        : 2));
    if (position == position_)
        return;
    position_ = position;
    // A docked plot moves at once; a detached one goes there when it comes back.
    if (!window_ && action_ && action_->isChecked()) {
        host_.place(position_, panel_);
        panel_->show();
    }
}

void PlotFeature::save_settings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("plot/position"),
                      position_ == Place::right_of_list ? QStringLiteral("beside")
                      : position_ == Place::list_tab    ? QStringLiteral("tab")
                                                        : QStringLiteral("below"));
}

void PlotFeature::restore_settings(QSettings& settings)
{
    const QString position = settings.value(QStringLiteral("plot/position")).toString();
    set_position(position == QLatin1String("beside") ? Place::right_of_list
                 : position == QLatin1String("tab")  ? Place::list_tab
                                                     : Place::beside_list);
}

void PlotFeature::plot_signal(PlotSignal signal)
{
    add(std::move(signal));
    show_plot(true);
}

void PlotFeature::add(PlotSignal signal)
{
    // An opened long trace is not in the store: its signal is summarised over the whole file.
    if (TraceFeature* trace = host_.feature<TraceFeature>(); trace && trace->active()) {
        trace->summarise(signal, [this, signal](PlotSeries points) {
            panel_->add_points(signal, std::move(points));
            // Nothing of an opened trace is live: shown whole, not followed (the first signal).
            if (panel_->view().following()) {
                panel_->view().set_following(false);
                panel_->view().fit_all();
            }
            show_plot(true);
        });
        return;
    }
    panel_->add_signal(std::move(signal));
}

void PlotFeature::plot_bytes()
{
    ByteSignal initial;
    initial.layout.length = 8;
    // Start from the selected row's message: its identifier, bus and first byte.
    const FrameView& engine = host_.frames();
    const std::size_t row = host_.current_row();
    if (row < engine.row_count()) {
        const DisplayRow at = engine.row_at(static_cast<unsigned>(row));
        const Frame& frame = engine.store()[at.frame];
        initial.id = frame.id;
        initial.extended = (frame.flags & Extended) != 0;
        initial.bus = frame.bus;
    }
    const std::optional<ByteSignal> typed = ask_byte_signal_(initial);
    if (!typed)
        return;
    plot_signal(tvr::plot_signal(*typed));
}

void PlotFeature::plot_message_signals(int row, int signal, bool every_bus)
{
    SignalFeature* signals_ = host_.feature<SignalFeature>();
    // The row's frame as the list reads it: from the store, or from an opened long trace (whose
    // model rows are a window over it).
    if (host_.model().source())
        row -= static_cast<int>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(row, 0)), host_.model().base()));
    const Frame* row_frame = signals_ ? signals_->rows().frame_at(row) : nullptr;
    const Frame frame = row_frame ? *row_frame : Frame{};
    const DecodedMessage* message = row_frame ? signals_->rows().message_at(row) : nullptr;
    if (!message)
        throw std::runtime_error("No loaded database describes this message");
    // The database's own record keeps the decoder's view of the message valid while it is plotted.
    std::shared_ptr<const Database> database;
    std::optional<std::uint8_t> database_bus;
    for (const LoadedDatabase& loaded : signals_->databases()) {
        if (loaded.database.get() == message->database) {
            database = loaded.database;
            database_bus = loaded.bus;
            break;
        }
    }
    if (!database)
        throw std::runtime_error("No loaded database describes this message");
    // A row's signal is the one on the row's bus; every bus the message was seen on gets its own line.
    std::vector<std::uint8_t> buses{frame.bus};
    if (every_bus) {
        buses.clear();
        for (const MessageKey& key : seen_messages()) {
            if (key.second == definition_id(frame) && (!database_bus || key.first == *database_bus))
                buses.push_back(static_cast<std::uint8_t>(key.first));
        }
        std::sort(buses.begin(), buses.end());
    }
    const std::size_t count = message->message->signal_list.size();
    for (std::uint8_t bus : buses) {
        for (std::size_t i = 0; i < count; ++i) {
            if (signal < 0 || static_cast<std::size_t>(signal) == i)
                add(database_plot_signal(*message, i, database, bus));
        }
    }
    show_plot(true);
}

std::vector<MessageKey> PlotFeature::seen_messages() const
{
    // The retained capture's, or an opened long trace's; in key order, so by bus first.
    std::vector<MessageKey> seen;
    if (const TraceFeature* trace = host_.feature<TraceFeature>(); trace && trace->active())
        for (const auto& [key, summary] : trace->trace()->messages())
            seen.push_back(key);
    else
        for (const auto& [key, entry] : host_.frames().store().stats())
            seen.push_back(key);
    return seen;
}

std::vector<ChooserMessage> PlotFeature::chooser_messages() const
{
    std::vector<ChooserMessage> messages;
    const SignalFeature* signals_ = host_.feature<SignalFeature>();
    if (!signals_)
        return messages;
    const std::vector<MessageKey> seen = seen_messages();
    for (std::size_t d = 0; d < signals_->databases().size(); ++d) {
        const LoadedDatabase& loaded = signals_->databases()[d];
        for (const DbcMessage& message : loaded.database->messages) {
            ChooserMessage m{&message, d, loaded.bus, {}};
            // Keys are ordered by bus: the buses come in order.
            for (const MessageKey& key : seen)
                if (key.second == message.id && (!loaded.bus || key.first == *loaded.bus))
                    m.seen_on_buses.push_back(static_cast<std::uint8_t>(key.first));
            messages.push_back(std::move(m));
        }
    }
    return messages;
}

void PlotFeature::add_signals()
{
    const std::vector<ChooserMessage> messages = chooser_messages();
    if (messages.empty())
        throw std::runtime_error(
            "No signal database is loaded: load one with File > Load database..., or plot a "
            "message's bytes with Plot bytes...");
    const std::optional<ChosenSignals> chosen = ask_signals_(messages);
    if (chosen)
        plot_chosen(messages, *chosen);
}

void PlotFeature::plot_chosen(const std::vector<ChooserMessage>& messages, const ChosenSignals& chosen)
{
    const SignalFeature* signals_ = host_.feature<SignalFeature>();
    if (!signals_)
        return;
    QStringList unseen;
    for (const ChosenSignals::Pick& pick : chosen.picks) {
        const ChooserMessage& m = messages.at(pick.message);
        const LoadedDatabase& loaded = signals_->databases().at(m.database);
        // The decoder's record of the message, which the plotted signal reads frames with.
        const DecodedMessage* decoded = nullptr;
        for (const DecodedMessage& d : signals_->decoder().messages())
            if (d.message == m.message)
                decoded = &d;
        if (!decoded)
            continue;
        std::vector<std::uint8_t> buses;
        if (m.only_bus)
            buses = {*m.only_bus};
        else if (chosen.bus)
            buses = {*chosen.bus};
        else
            buses = m.seen_on_buses;
        if (buses.empty())
            unseen.append(QString::fromStdString(m.message->name));
        for (std::uint8_t bus : buses)
            for (std::size_t s : pick.signal_list)
                add(database_plot_signal(*decoded, s, loaded.database, bus));
    }
    show_plot(true);
    if (!unseen.isEmpty())
        host_.show_status(
            QStringLiteral("Not plotted: %1 not seen on any bus yet; choose a bus to plot it for")
                .arg(unseen.join(QStringLiteral(", "))));
}

void PlotFeature::point_picked(std::size_t signal, double time)
{
    const FrameView& engine = host_.frames();
    const std::optional<std::size_t> frame = link_->frame_of(signal, time);
    if (!frame)
        return;
    // The row that shows the frame: its own row in the scroll log (found by time, then the frame
    // among the rows of that time), its message's row otherwise.
    const FrameStore& store = engine.store();
    const Frame& picked = store[*frame];
    const auto frame_at = [&list = engine.list(), &store](std::size_t row) -> const Frame* {
        const DisplayRow at = list.row_at(static_cast<unsigned>(row));
        return at.offset == 0 ? &store[at.frame] : nullptr;
    };
    const std::size_t rows = engine.row_count();
    std::size_t row = 0;
    if (host_.scroll_log()) {
        const auto first = row_at_time(rows, picked.time, true, frame_at);
        if (!first)
            return;
        row = *first;
    }
    for (; row < rows; ++row) {
        const Frame* shown = frame_at(row);
        if (!shown)
            continue;
        if (host_.scroll_log() && shown->time > picked.time)
            return; // filtered out of the list
        if (host_.scroll_log() ? shown == &picked : message_key(*shown) == message_key(picked)) {
            const QSignalBlocker block(host_.list().selectionModel());
            host_.select_row(row);
            return;
        }
    }
}

void PlotFeature::follow_selection()
{
    const FrameView& engine = host_.frames();
    if (!panel_ || panel_->feed().size() == 0)
        return;
    const std::size_t row = host_.current_row();
    if (row >= engine.row_count())
        return;
    const DisplayRow at = engine.row_at(static_cast<unsigned>(row));
    panel_->view().set_cursor(plot_seconds(engine.store()[at.frame].time, engine.tick_hz()));
}

} // namespace tvr
