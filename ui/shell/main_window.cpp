#include "ui/shell/main_window.h"
#include "core/recording/recording.h"

#include "engine/engine.h"
#include "engine/message_positions.h"
#include "ui/analysis/analysis_feature.h"
#include "ui/common/widgets.h"
#include "ui/copy/copy_feature.h"
#include "ui/files/files_feature.h"
#include "ui/filter/filter_feature.h"
#include "ui/find/find_feature.h"
#include "ui/follow/follow_feature.h"
#include "ui/list/frame_table.h"
#include "ui/plot/plot_feature.h"
#include "ui/shell/application.h"
#include "ui/shell/manual.h"
#include "ui/shell/status_lines.h"
#include "ui/shell/version.h"
#include "ui/signals/signal_feature.h"
#include "ui/trace/export_range.h"
#include "ui/trace/trace_feature.h"
#include "ui/transport/transport_feature.h"
#include "ui/trigger/trigger_feature.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// The images live in the window library; a static library must register its resources itself.
static void load_images()
{
    Q_INIT_RESOURCE(tracelet);
}

namespace tvr {
namespace {

constexpr char guard_caption[] = "Nelvar Tracelet V2";

// The window's own rule brings a newly focused control into view (MainWindow::reveal); the
// scroll area's Tab handling would otherwise scroll again afterwards, centring a control that is
// larger than the view.
class CanvasScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

bool demo_requested(const QStringList& arguments)
{
    return (arguments.size() == 2 && arguments[1] == QStringLiteral("--demo")) ||
           (arguments.size() == 3 && arguments[1] == QStringLiteral("--demo") &&
            arguments[2] == QStringLiteral("transport"));
}

DemoTraffic demo_traffic_requested(const QStringList& arguments)
{
    return demo_requested(arguments) && arguments.size() == 3 ? DemoTraffic::Transport : DemoTraffic::Signals;
}

void MainWindow::choose_demo_traffic(DemoTraffic traffic)
{
    controls_.demo_traffic->setCurrentIndex(traffic == DemoTraffic::Transport ? 1 : 0);
    engine_->capture().set_demo_traffic(traffic);
}

MainWindow::MainWindow(Dialogs& dialogs, const Clock& clock, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), clock_(clock), engine_(std::make_unique<Engine>(*this, clock))
{
    setWindowTitle(
        QStringLiteral("Nelvar Tracelet V2 %1 %2").arg(QLatin1String(edition), QLatin1String(version)));
    load_images();
    setWindowIcon(application_icon());
    program_folder_ = QCoreApplication::applicationDirPath();

    // The scrolled canvas with the controls beside the features' panels, then the features' bars
    // (Find) and the status lines, which stay in view at every window size.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll_ = new CanvasScrollArea(central);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The scrolled area is no stop of its own: Tab from the last control wraps to the first.
    scroll_->setFocusPolicy(Qt::NoFocus);
    canvas_ = new Canvas([this] { return summary_text(); });
    scroll_->setWidget(canvas_);
    list_split_ = new QSplitter(Qt::Vertical, central);
    list_split_->setObjectName(QStringLiteral("plot_split"));
    list_split_->setChildrenCollapsible(false);
    list_split_->addWidget(scroll_);
    list_split_->setStretchFactor(0, 3);
    list_split_->installEventFilter(this); // a new height may call for the compact controls
    bar_area_ = new QVBoxLayout;
    bar_area_->setContentsMargins(0, 0, 0, 0);
    bar_area_->setSpacing(0);
    status_lines_ = new StatusLines([this] { return status_text(); }, central);
    column->addWidget(list_split_, 1);
    column->addLayout(bar_area_);
    column->addWidget(status_lines_);
    setCentralWidget(central);

    guarded([this] {
        build_controls();
        build_grid();
        apply_fonts();
        canvas_->set_images(QImage(QStringLiteral(":/carbon.png")), QImage(QStringLiteral(":/logo.png")));
        connect_commands();
        add_features();
        set_tab_order();
    });
    set_theme(Theme::light);

    // Precise timers: a coarse one may fire up to a twentieth of its period late.
    tick_timer_.setTimerType(Qt::PreciseTimer);
    tick_timer_.setInterval(200);
    connect(&tick_timer_, &QTimer::timeout, this, &MainWindow::tick);
    tick_timer_.start();
    firmware_timer_.setTimerType(Qt::PreciseTimer);
    firmware_timer_.setInterval(500);
    connect(&firmware_timer_, &QTimer::timeout, this, &MainWindow::poll_firmware);

    connect(canvas_, &Canvas::resized, this, &MainWindow::layout_controls);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { reveal(now); });
    scroll_->viewport()->installEventFilter(this);
    scroll_->horizontalScrollBar()->setSingleStep(40);
    scroll_->verticalScrollBar()->setSingleStep(40);
    // Arrow keys move the focus between buttons and check boxes, as in a dialog.
    for (QAbstractButton* b : canvas_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        b->installEventFilter(this);
    // The filter boxes' hints disappear while the box has the focus.
    for (QLineEdit* box : {controls_.include_box, controls_.exclude_box})
        if (box)
            box->installEventFilter(this);
    controls();
    layout_controls();
}

MainWindow::~MainWindow()
{
    // Hide while this object is whole: the base destructor would otherwise report focus changes to a
    // half-destroyed window.
    disconnect(qApp, nullptr, this, nullptr);
    hide();
    tick_timer_.stop();
    firmware_timer_.stop();
    // The features read the engine's store; they go before the engine does, the last made first.
    while (!features_.empty())
        features_.pop_back();
    if (model_)
        model_->set_positions(nullptr, {});
    positions_.reset(); // it reads the engine's store
    // The engine cancels and joins a running worker; it still talks to this window meanwhile.
    engine_.reset();
}

FrameView& MainWindow::frames()
{
    return *engine_;
}

const FrameView& MainWindow::frames() const
{
    return *engine_;
}

const CaptureState& MainWindow::capture_state() const
{
    return *engine_;
}

CaptureControl& MainWindow::capture_control()
{
    return *engine_;
}

RecordingControl& MainWindow::recording()
{
    return *engine_;
}

TraceOpening& MainWindow::traces()
{
    return *engine_;
}

TransportFeed& MainWindow::transport()
{
    return engine_->transport();
}

const TransportFeed& MainWindow::transport() const
{
    return engine_->transport();
}

void MainWindow::add_features()
{
    // The features in the order their menu entries stand: File's Open and Recent, Edit's Copy, the
    // window's Capture commands, View's Find and Go to, the window's list views, then the rest.
    const auto add = [this](auto feature) { features_.push_back(std::move(feature)); };
    build_menus();
    add(std::make_unique<FilesFeature>(*this));
    add(std::make_unique<ExportRangeFeature>(*this));
    add(std::make_unique<CopyFeature>(*this));
    build_capture_menu();
    add(std::make_unique<FindFeature>(*this));
    build_view_menu();
    add(std::make_unique<FilterFeature>(*this));
    add(std::make_unique<FollowFeature>(*this));
    add(std::make_unique<SignalFeature>(*this));
    add(std::make_unique<PlotFeature>(*this));
    add(std::make_unique<AnalysisFeature>(*this));
    add(std::make_unique<TransportFeature>(*this));
    add(std::make_unique<TriggerFeature>(*this));
    add(std::make_unique<TraceFeature>(*this));
    build_help_menu();
}

std::vector<WindowFeature*> MainWindow::feature_list() const
{
    std::vector<WindowFeature*> list;
    for (const auto& f : features_)
        list.push_back(f.get());
    return list;
}

QMenu* MainWindow::menu(MenuId id)
{
    return menus_[static_cast<int>(id)];
}

QAction* MainWindow::add_action(MenuId id, std::string_view name, const QString& text,
                                const QKeySequence& keys)
{
    QAction* a = menu(id)->addAction(text);
    a->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!keys.isEmpty())
        a->setShortcut(keys);
    // The key works wherever the focus is in the window.
    addAction(a);
    return a;
}

QAction* MainWindow::action(std::string_view name) const
{
    return findChild<QAction*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

bool MainWindow::panel_docked() const
{
    for (int i = 1; i < list_split_->count(); ++i)
        if (!list_split_->widget(i)->isHidden())
            return true;
    return false;
}

void MainWindow::update_list_minimum()
{
    if (!controls_.grid)
        return;
    const bool docked = panel_docked();
    tidy_list_area();
    if (list_side_) {
        // Beside a panel the list keeps its identifier and Data columns; the canvas scrolls sideways
        // before either gets less.
        controls_.grid->setMinimumWidth(list_min_width());
        canvas_->setMinimumWidth(std::max(canvas_min_width, list_side_->minimumSizeHint().width() + 48));
    }
    const int area_height = list_area() != controls_.grid ? list_area()->minimumSizeHint().height() : 0;
    canvas_->setMinimumHeight(list_top() + std::max(grid_min_height(), area_height));
    // The splitter stops where the list would show fewer rows (with room for a horizontal scroll bar
    // when the canvas is wider than the view).
    const int bar = list_split_->width() < canvas_->minimumWidth()
                        ? scroll_->horizontalScrollBar()->sizeHint().height()
                        : 0;
    scroll_->setMinimumHeight(docked ? canvas_->minimumHeight() + bar : 0);
    compact_when_too_low();
}

QString MainWindow::compact_by_itself_text()
{
    return QStringLiteral("The window is too low for the full controls beside the plot: the controls "
                          "are in one row now (View > Compact controls)");
}

void MainWindow::compact_when_too_low()
{
    if (!controls_.grid || compact_chosen_ || full_chosen_ || switching_compact_)
        return;
    int panel = 0;
    for (int i = 1; i < list_split_->count(); ++i)
        if (!list_split_->widget(i)->isHidden())
            panel = std::max(panel, list_split_->widget(i)->minimumSizeHint().height());
    // The height the splitter would have with the full layout's status lines.
    const int room =
        list_split_->height() + (compact_ ? status_lines_height - status_line_compact_height : 0);
    // Back to the full layout only with room to spare: the switch changes the heights measured here,
    // and without the margin it could undo itself at once, again and again.
    // A panel right of the list or in a tab shares the list's height without a handle.
    const bool by_list = list_area() != controls_.grid;
    const int need =
        by_list ? full_list_top + std::max(grid_min_height(), list_area()->minimumSizeHint().height()) + 4
                : full_list_top + list_min_height() + panel + list_split_->handleWidth() + 4;
    const bool too_low = (panel > 0 || by_list) && room < need + (compact_auto_ ? compact_margin : 0);
    if (too_low == compact_auto_)
        return;
    compact_auto_ = too_low;
    switching_compact_ = true;
    set_compact(too_low);
    switching_compact_ = false;
    if (too_low && !compact_said_) {
        compact_said_ = true;
        show_status(compact_by_itself_text());
    }
}

void MainWindow::show_list_model(QAbstractItemModel* model, RowMapping mapping)
{
    // A new model brings a new selection model, which the features connect to again.
    controls_.grid->setModel(model);
    mapping_ = std::move(mapping);
    each_feature([](WindowFeature& f) { f.list_model_changed(); });
}

int MainWindow::engine_row(int view_row) const
{
    const int row = mapping_.to_engine ? mapping_.to_engine(view_row) : view_row;
    // The rows of a frame source are a window over it from its base on.
    return row >= 0 && model_ && model_->source() ? row + static_cast<int>(model_->base()) : row;
}

int MainWindow::view_row(std::size_t row) const
{
    if (model_ && model_->source()) {
        model_->show_position(row);
        row -= std::min<std::size_t>(row, model_->base());
    }
    return mapping_.to_view ? mapping_.to_view(static_cast<int>(row)) : static_cast<int>(row);
}

std::size_t MainWindow::shown_rows() const
{
    return model_ && model_->source() ? static_cast<std::size_t>(model_->source()->size())
                                      : engine_->row_count();
}

void MainWindow::list_started_over()
{
    update_bus_box();
    // The rows of a frame source are not the engine's: the Data column is sized for them here.
    if (model_ && model_->source()) {
        widest_bytes_ = source_widest_bytes();
        scanned_rows_ = 0;
        size_data_column();
    }
    each_feature([](WindowFeature& f) { f.list_reset(); });
}

void MainWindow::show_status(const QString& text)
{
    engine_->set_status(text.toStdString());
    repaint();
}

void MainWindow::set_message_names(std::function<std::string(const Frame&)> name_of)
{
    message_names_ = std::move(name_of);
    each_feature([](WindowFeature& f) { f.message_names_changed(); });
}

bool MainWindow::following() const
{
    if (!controls_.follow_latest || !controls_.follow_latest->isChecked() || !engine_->active())
        return false;
    bool held = false;
    each_feature([&held](const WindowFeature& f) { held = held || f.holds_list(); });
    return !held;
}

QSize MainWindow::initial_size(const QSize& available)
{
    return {std::min(1260, available.width() * 9 / 10), std::min(820, available.height() * 9 / 10)};
}

void MainWindow::place_on_screen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) {
        resize(1260, 820);
        return;
    }
    const QRect area = s->availableGeometry();
    setMinimumSize(std::min(600, area.width()), std::min(400, area.height()));
    const QSize size = initial_size(area.size());
    resize(size);
    move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void MainWindow::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        Message box{guard_caption, e.what(), MessageIcon::error, MessageButtons::ok};
        dialogs_.message_box(this, box);
        controls();
    } catch (...) {
        Message box{guard_caption, "Unexpected failure.", MessageIcon::error, MessageButtons::ok};
        dialogs_.message_box(this, box);
        controls();
    }
}

void MainWindow::tick()
{
    bool held = false;
    each_feature([&held](const WindowFeature& f) { held = held || f.holds_ticks(); });
    if (held)
        return;
    fade_changes();
    try {
        engine_->tick();
        if (engine_->store().stats().size() != bus_box_messages_)
            update_bus_box();
        each_feature([](WindowFeature& f) { f.after_tick(); });
        status_lines_->set_recording_on_conditions(engine_->capture().recording_plan().trigger.triggered());
    } catch (const std::exception& e) {
        engine_->tick_failure(e.what());
    } catch (...) {
        engine_->tick_failure("Unexpected failure.");
    }
}

void MainWindow::poll_firmware()
{
    try {
        engine_->poll_main_firmware(clock_.now());
    } catch (const std::exception& e) {
        engine_->tick_failure(e.what());
    }
}

void MainWindow::show_manual()
{
    guarded([this] {
        const QStringList candidates = manual_candidates(program_folder_);
        QString found;
        for (const QString& path : candidates)
            if (QFileInfo(path).isFile()) {
                found = path;
                break;
            }
        const bool opened = !found.isEmpty() && dialogs_.open_document(found);
        if (auto box = manual_outcome(candidates, found, opened))
            dialogs_.message_box(this, *box);
    });
}

QString MainWindow::summary_text() const
{
    const Engine& e = *engine_;
    // An opened long trace: its own figures, over what is indexed so far.
    if (const TraceFeature* trace = feature<TraceFeature>(); trace && trace->active()) {
        const IndexedTrace& t = *trace->trace();
        QString text = QStringLiteral("%1 frames").arg(static_cast<qulonglong>(t.size()));
        if (const FilteredFrames* view = trace->filtered_current() ? trace->filtered() : nullptr)
            text += QStringLiteral(" (%1 pass filter)").arg(static_cast<qulonglong>(view->size()));
        return text + QStringLiteral(" / %1 IDs / %2 marks / read from the file")
                          .arg(static_cast<qulonglong>(t.messages().size()))
                          .arg(static_cast<qulonglong>(t.markers().size()));
    }
    const unsigned long long frames =
        e.capture().recorder() ? e.capture().recorder()->count() : e.store().size();
    QString text = QStringLiteral("%1 frames / ").arg(frames);
    // With identifiers or a bus chosen, how many of them pass, beside the totals.
    const Filter& f = e.list().filter();
    if (!f.include.empty() || !f.exclude.empty() || f.bus >= 0) {
        unsigned long long passing = 0;
        if (scroll_log()) {
            passing = e.list().visible().size();
        } else {
            // One row per message: the frames of the messages shown.
            for (std::uint32_t index : e.list().visible()) {
                const auto found = e.store().stats().find(message_key(e.store()[index]));
                passing += found == e.store().stats().end() ? 1 : found->second.count();
            }
        }
        // A filter that lets nothing through (the CAN identifiers kept after a switch to LIN) says so,
        // or the empty list would look like a capture without frames.
        text = passing == 0 && e.store().size() > 0
                   ? QStringLiteral("%1 frames (the filter hides every frame) / ").arg(frames)
                   : QStringLiteral("%1 frames (%2 pass filter) / ").arg(frames).arg(passing);
    }
    text += QStringLiteral("%1 IDs / %2 marks / ")
                .arg(static_cast<unsigned>(e.store().stats().size()))
                .arg(static_cast<unsigned>(e.store().markers().size()));
    if (e.capture().integrity())
        text += QStringLiteral("lost >= %1").arg(e.capture().dropped());
    else
        text += QStringLiteral("loss unknown");
    // Follow latest checked, but held by the user's look at older rows.
    if (follow_paused())
        text += QStringLiteral(" / Follow latest paused (End resumes)");
    return text;
}

bool MainWindow::follow_paused() const
{
    const Controls& k = controls_;
    return k.follow_latest && k.scroll_log && k.scroll_log->isChecked() && k.follow_latest->isChecked() &&
           engine_->active() && !following();
}

QString MainWindow::status_text() const
{
    return qt_text(engine_->status());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!engine_) {
        event->accept();
        return;
    }
    if (unattended_) {
        // Nobody to ask: close_unattended() kept what was unsaved.
        if (settings_used_)
            save_settings();
        each_feature([](WindowFeature& f) { f.closing(); });
        event->accept();
        return;
    }
    // Only a stop that succeeded and a discard the user agreed to let the window go: a failed stop
    // (the recording's last write) leaves the frames in memory as the only complete copy.
    bool close = false;
    guarded([this, &close] {
        if (engine_->active()) {
            engine_->stop_capture();
        } else {
            engine_->join_worker();
            engine_->collect();
        }
        close = engine_->confirm_discard();
    });
    if (close) {
        if (settings_used_)
            save_settings();
        // A detached plot, for one, goes with the window rather than staying on the screen by itself.
        each_feature([](WindowFeature& f) { f.closing(); });
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tvr
