/*
 * Shows a long trace in the window's list while its index grows, switching the list between the
 * whole trace, a filtered view and one row per message. show_rows picks among them and either
 * shows what is ready or starts a build through run. A build does its reading in the job and
 * returns a function that installs the result, so filtered_ and latest_ change there and not
 * during the work. poll, called by the timer and on job events, refreshes the summaries, the
 * progress bar and the status line. filtered_ reads from trace_, so the job and the view must end
 * before the trace does.
 */
#include "ui/trace/trace_feature.h"

#include "core/signal_extremes.h"
#include "engine/capture_control.h"
#include "engine/capture_state.h"
#include "engine/frame_view.h"
#include "engine/retention.h"
#include "ui/list/frame_table.h"
#include "ui/shell/window_host.h"
#include "ui/trace/background_job.h"
#include "ui/trace/long_trace.h"

#include <QAction>
#include <QLocale>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace tvr {

namespace {

QString count_text(std::uint64_t n)
{
    return QLocale().toString(static_cast<qulonglong>(n));
}

QString file_text(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.filename().u16string());
}

} // namespace

// The key's second half packs the identifier in its low 29 bits, with bit 31 for extended and bit
// 30 for LIN. So 0x98DAF110 becomes identifier 0x18DAF110 with the Extended flag set.
Frame key_frame(MessageKey key)
{
    Frame frame{};
    frame.bus = static_cast<std::uint8_t>(key.first);
    frame.id = key.second & 0x1FFFFFFFu;
    if (key.second & 0x80000000u)
        frame.flags |= Extended;
    if (key.second & 0x40000000u)
        frame.flags |= LIN;
    return frame;
}

TraceFeature::TraceFeature(WindowHost& host) : host_(host), frame_limit_(memory_frame_limit)
{
    job_ = new BackgroundJob(this);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("trace_progress"));
    // In thousandths, the unit of the job's permille() and of the indexing share worked out in
    // poll.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(true);
    bar_->hide();
    host.place(Place::bar, bar_);
    cancel_ = host.add_action(MenuId::view, "cancel_work", QStringLiteral("&Cancel work"),
                              QKeySequence(Qt::Key_Escape));
    // Enabled only while a job runs, so that Esc reaches the boxes and bars otherwise.
    cancel_->setEnabled(false);
    connect(cancel_, &QAction::triggered, this, [this] { job_->cancel(); });
    // Shared by the three ways a job ends: Esc is given back first, then poll sets the bar to what
    // is still going on, such as indexing.
    auto ended = [this] {
        cancel_->setEnabled(false);
        poll();
    };
    connect(job_, &BackgroundJob::finished, this, [this, ended](const QString& name) {
        ended();
        // A job whose result says nothing of its own must not leave "... (Esc cancels)" behind.
        if (host_.status_text() == running_text_)
            host_.show_status(QStringLiteral("%1 done.").arg(name));
    });
    connect(job_, &BackgroundJob::cancelled, this, [this, ended](const QString& name) {
        ended();
        host_.show_status(QStringLiteral("%1 cancelled.").arg(name));
    });
    connect(job_, &BackgroundJob::failed, this, [this, ended](const QString&, const QString& error) {
        ended();
        host_.show_status(error);
    });
    // Near either end of the list's window over a very long trace, the window moves on.
    connect(host.list().verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    poll_timer_ = new QTimer(this);
    poll_timer_->setInterval(100);
    connect(poll_timer_, &QTimer::timeout, this, [this] { poll(); });
}

TraceFeature::~TraceFeature()
{
    // The job reads the trace: it ends first.
    job_->cancel();
}

// The file is judged before anything is touched, so a short trace, or an exception from a file
// that does not read, leaves the capture and any trace already open as they were. The same holds
// when the user declines to discard.
bool TraceFeature::open(const std::filesystem::path& path, bool& kept)
{
    kept = false;
    std::unique_ptr<IndexedTrace> trace = index_when_long(path, frame_limit_, IndexOptions{.follow = true});
    if (!trace)
        return false;
    CaptureControl& engine = host_.capture_control();
    engine.join_worker();
    engine.collect();
    if (!engine.confirm_discard()) {
        kept = true;
        return false;
    }
    close();
    engine.reset();
    trace_ = std::move(trace);
    // close leaves these fields alone, so what belonged to an earlier trace is cleared here: its
    // filter, its finished flags and a position that would mean another frame in the new one. It
    // has to happen before show_rows, which decides by them.
    told_done_ = false;
    opened_text_.clear();
    filter_keys_ = {};
    summaries_.clear();
    filtered_current_ = latest_current_ = false;
    chosen_after_.reset();
    show_rows();
    poll_timer_->start();
    host_.show_status(
        QStringLiteral("Opened %1; indexing it while the list shows what is read.").arg(file_text(path)));
    poll();
    return true;
}

// The order matters: the job stops reading first, then the model lets go of its source, then the
// views are freed, and last the trace that the filtered view reads from.
void TraceFeature::close()
{
    if (!trace_)
        return;
    job_->cancel();
    poll_timer_->stop();
    show_source(nullptr);
    filtered_.reset();
    latest_.reset();
    trace_.reset();
    bar_->hide();
    host_.frames().refresh(true);
}

// The model gets a bare pointer, so the caller must keep the source alive until another one is
// shown. The lookup reads summaries_ at each call and so follows poll's updates; a key not found
// there gives null.
void TraceFeature::show_source(const FrameSource* source)
{
    showing_ = source;
    auto summary = [this](MessageKey key) -> const MessageSummary* {
        const auto found = summaries_.find(key);
        return found == summaries_.end() ? nullptr : &found->second;
    };
    host_.model().set_source(source, source ? summary : std::function<const MessageSummary*(MessageKey)>{});
    host_.frames().refresh(false); // the Data column sized for the rows shown now
    // A reset model keeps the old scroll position, which in a shorter list is its end.
    QMetaObject::invokeMethod(&host_.list(), "updateGeometries", Qt::DirectConnection);
    host_.list().scrollToTop();
    host_.list_started_over();
}

// `work` does the long part and returns a function that puts its result in place. The status text
// is remembered so that the finished handler can tell whether the job has said something of its
// own since.
void TraceFeature::run(const QString& name, std::uint64_t span, std::function<std::function<void()>()> work)
{
    job_->start(name, span, std::move(work));
    cancel_->setEnabled(true);
    running_text_ = QStringLiteral("%1... (Esc cancels)").arg(name);
    host_.show_status(running_text_);
    poll();
}

// In the filtered view the row is translated to its place in the whole trace: if its rows stand
// for frames 4, 9 and 15, row 1 gives 9. In the whole trace the row is the position already.
std::optional<std::uint64_t> TraceFeature::chosen_position() const
{
    // Rows of one per message have no place in the trace to keep.
    const std::size_t row = host_.current_row();
    if (!showing_ || showing_ == latest_.get() || row >= showing_->size())
        return std::nullopt;
    return showing_ == filtered_.get() ? filtered_->source_position(row) : row;
}

// In the filtered view a binary search finds the first row at or after the position, which needs
// source_position to rise with the row. With rows for frames 4, 9 and 15, position 10 selects row
// 2. Position 20 runs past the end and is held to the last row, 2.
void TraceFeature::choose_position(std::uint64_t position)
{
    std::uint64_t row = position;
    if (!showing_ || showing_ == latest_.get())
        return;
    if (showing_ == filtered_.get()) {
        std::uint64_t low = 0, high = filtered_->size();
        while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (filtered_->source_position(mid) < position)
                low = mid + 1;
            else
                high = mid;
        }
        row = low;
    }
    const std::uint64_t size = shown()->size();
    if (size > 0)
        host_.select_row(static_cast<std::size_t>(std::min(row, size - 1)));
}

void TraceFeature::apply_filter(const Filter& filter)
{
    if (!trace_)
        return;
    // The filter looks at the bus, the kind and the identifier only: a key test, which lets whole
    // blocks without a passing message go unread.
    KeyTest keys = [filter](MessageKey key) { return filter.matches(key_frame(key)); };
    bool everything = true;
    for (const auto& [key, summary] : trace_->messages())
        everything = everything && keys(key);
    // Read before show_rows, while showing_ still is the list that the current row number belongs
    // to.
    const std::optional<std::uint64_t> chosen = chosen_position();
    // An empty test stands for no filter; show_rows then takes the whole trace without building
    // anything.
    filter_keys_ = everything ? KeyTest{} : std::move(keys);
    // The views of the old filter stay shown until those of the new one are built.
    filtered_current_ = false;
    latest_current_ = false;
    chosen_after_ = chosen;
    show_rows();
}

// Called on opening, on a new filter and when Scroll log is switched. A view is shown at once only
// if it was built for the present filter; otherwise a build starts and the old rows stay until it
// ends.
void TraceFeature::show_rows()
{
    if (!trace_)
        return;
    messages_wanted_ = !host_.scroll_log();
    if (messages_wanted_) {
        if (latest_ && latest_current_)
            show_source(latest_.get());
        else
            build_messages();
    } else if (!filter_keys_) {
        // A build still running would put its own view in the list when it ends, over the whole
        // trace shown here.
        job_->cancel();
        show_source(trace_.get());
        if (chosen_after_)
            choose_position(*chosen_after_);
        chosen_after_.reset();
    } else if (filtered_ && filtered_current_) {
        show_source(filtered_.get());
    } else {
        build_filtered();
    }
    poll();
}

// The job works on its own copy of the test, so a filter applied meanwhile cannot change it
// midway. The view covers the frames indexed when the work reads size().
void TraceFeature::build_filtered()
{
    run(QStringLiteral("Filtering"), 0, [this, keys = filter_keys_]() -> std::function<void()> {
        // The shared pointer around the unique one is there because std::function must be
        // copyable, and a lambda that holds a unique_ptr is not.
        auto view = std::make_shared<std::unique_ptr<FilteredFrames>>(
            std::make_unique<FilteredFrames>(*trace_, keys, nullptr, trace_->size(), job_->cancel_flag()));
        return [this, view] {
            // Shown before the assignment below frees the old view, so the model never points at a
            // freed one. Moving the unique_ptr leaves the view at the same address, so the pointer
            // given here stays good.
            show_source(view->get());
            filtered_ = std::move(*view);
            filtered_current_ = true;
            if (chosen_after_)
                choose_position(*chosen_after_);
            chosen_after_.reset();
            host_.show_status(QStringLiteral("%1 of %2 frames pass the filter.")
                                  .arg(count_text(filtered_->size()), count_text(trace_->size())));
        };
    });
}

void TraceFeature::build_messages()
{
    // Per message its newest frame, looked for from the end; blocks without the message are passed
    // over unread.
    const MessageSummaries all = trace_->messages();
    // Built while indexing, the rows lack what is not indexed yet: they are built again once it is.
    const bool whole = trace_->progress().done;
    run(QStringLiteral("Gathering messages"), all.size(),
        [this, all, whole, keys = filter_keys_]() -> std::function<void()> {
            std::vector<Frame> newest;
            for (const auto& [key, summary] : all) {
                // Cancelled between two messages: an empty function is returned and the rows
                // gathered so far are dropped.
                if (job_->cancel_flag()->load())
                    return {};
                ++*job_->done_count();
                if (keys && !keys(key))
                    continue;
                // One scan per message, with a test only its own key passes. Returning false from
                // the visitor ends the scan at the first hit, which is the newest frame, as the
                // scan runs backwards.
                const KeyTest one = [key = key](MessageKey k) { return k == key; };
                trace_->scan(
                    0, trace_->size(), false, &one,
                    [&newest](std::uint64_t, const Frame& frame) {
                        newest.push_back(frame);
                        return false;
                    },
                    job_->cancel_flag());
            }
            auto rows = std::make_shared<std::unique_ptr<VectorFrames>>(std::make_unique<VectorFrames>(
                std::move(newest), std::vector<MarkerEvent>{}, trace_->tick_hz()));
            return [this, rows, whole] {
                // Scroll log may have been switched on during the build; the rows are then kept
                // for later without taking over the list. As in build_filtered, the model moves to
                // the new rows before the old ones go.
                if (messages_wanted_)
                    show_source(rows->get());
                latest_ = std::move(*rows);
                latest_current_ = true;
                latest_whole_ = whole;
                if (whole && !opened_text_.isEmpty())
                    host_.show_status(opened_text_);
                if (whole)
                    opened_text_.clear();
            };
        });
}

void TraceFeature::list_reset()
{
    // Scroll log switched; the list starting over for any other reason changes nothing here.
    if (trace_ && messages_wanted_ == host_.scroll_log())
        show_rows();
}

void TraceFeature::summarise(const PlotSignal& signal, std::function<void(PlotSeries)> done)
{
    if (!trace_)
        return;
    // Without a bus in the signal, the message counts on every bus.
    const KeyTest keys = [definition = signal.definition, bus = signal.bus](MessageKey key) {
        return key.second == definition && (!bus || key.first == *bus);
    };
    run(QStringLiteral("Plotting %1").arg(QString::fromStdString(shown_name(signal))), 0,
        [this, keys, value = signal.value, done = std::move(done)]() -> std::function<void()> {
            const std::vector<RunExtremes> runs =
                signal_extremes(*trace_, keys, value, trace_->size(), job_->cancel_flag());
            auto series = std::make_shared<PlotSeries>(trace_->tick_hz());
            for (const RunExtremes& r : runs) {
                if (r.count == 0)
                    continue;
                // Halving the difference rather than the sum keeps large times from overflowing: a
                // run from 100 to 300 has its middle at 200.
                const std::uint64_t middle = r.first_time + (r.last_time - r.first_time) / 2;
                series->append(r.first_time, r.first);
                // A run of one value gives one point and a run of two gives its first and last.
                // From three on, minimum and maximum go between them at the middle, making four
                // points, so a short peak inside the run still shows.
                if (r.count > 2) {
                    series->append(middle, r.minimum);
                    series->append(middle, r.maximum);
                }
                if (r.count > 1)
                    series->append(r.last_time, r.last);
            }
            return [series, done] { done(std::move(*series)); };
        });
}

void TraceFeature::scrolled()
{
    FrameTableModel& model = host_.model();
    // A source that fits the window has nowhere to move to, and while a move is pending its own
    // scrolling must not start another.
    if (!trace_ || !model.source() || model.source()->size() <= model.window_rows() || moving_)
        return;
    const int top = host_.list().rowAt(0);
    if (top < 0)
        return;
    // A sixteenth of the window at each end sets off a move. With 1600 rows the margin is 100: top
    // row 60 counts as low if rows lie before the window, and top row 1501 as high if rows follow
    // it.
    const std::uint64_t margin = model.window_rows() / 16;
    const auto rows = static_cast<std::uint64_t>(model.rowCount());
    const std::uint64_t at = model.base() + static_cast<std::uint64_t>(top);
    const bool low = static_cast<std::uint64_t>(top) < margin && model.base() > 0;
    const bool high =
        static_cast<std::uint64_t>(top) + margin > rows && model.base() + rows < model.source()->size();
    if (!low && !high)
        return;
    moving_ = true;
    // Put off to the event loop so that the model does not change inside the scroll bar's own
    // signal. The frame at the top is remembered by its place in the source, since its row number
    // changes with base(); scrolling to at - base() keeps it at the top.
    QTimer::singleShot(0, this, [this, at] {
        FrameTableModel& m = host_.model();
        if (m.source() && m.show_position(at, true))
            host_.list().scrollTo(host_.list().model()->index(static_cast<int>(at - m.base()), 0),
                                  QAbstractItemView::PositionAtTop);
        moving_ = false;
    });
}

void TraceFeature::after_tick()
{
    // A capture started: the list is the capture's again.
    if (trace_ && host_.capture_state().active())
        close();
}

void TraceFeature::closing()
{
    job_->cancel();
}

// Runs on every timer tick and whenever a job starts or ends, so each step has to bear being
// repeated.
void TraceFeature::poll()
{
    if (!trace_)
        return;
    const IndexProgress p = trace_->progress();
    // told_done_ is set further down, so the summaries are fetched once more after indexing ends
    // and then left alone.
    if (!p.done || !told_done_) {
        summaries_ = trace_->messages();
        host_.invalidate_list();
    }
    // Only the whole trace gets longer as indexing goes on; the other two sources keep the size
    // they were built with.
    if (showing_ == trace_.get())
        host_.model().grow();
    if (job_->busy()) {
        // A range of 0 to 0 makes Qt show a busy bar without a percentage, used until the job
        // reports some progress.
        bar_->setRange(0, job_->permille() > 0 ? 1000 : 0);
        bar_->setValue(job_->permille());
        bar_->setFormat(QStringLiteral("%1 %p% (Esc cancels)").arg(job_->name()));
        bar_->show();
    } else if (!p.done) {
        bar_->setRange(0, 1000);
        // With nothing to read the bar is full, which also avoids dividing by zero. Otherwise 3 MB
        // of 12 MB gives 250, shown as 25%.
        bar_->setValue(p.total_bytes == 0 ? 1000 : static_cast<int>(p.bytes * 1000 / p.total_bytes));
        bar_->setFormat(QStringLiteral("Indexing %p%: %1 frames").arg(count_text(p.frames)));
        bar_->show();
    } else {
        bar_->hide();
    }
    // Rows gathered during indexing are built again once it is complete. Clearing latest_current_
    // keeps the next polls from starting the build again, and the new rows are marked whole.
    if (p.done && latest_current_ && !latest_whole_ && !job_->busy()) {
        latest_current_ = false;
        if (messages_wanted_)
            build_messages();
    }
    if (p.done && !told_done_) {
        told_done_ = true;
        const auto files = trace_->files();
        QString text = QStringLiteral("Opened %1 frames and %2 marks from %3.")
                           .arg(count_text(p.frames))
                           .arg(trace_->markers().size())
                           .arg(files.size() > 1 ? QStringLiteral("%1 recording parts, %2 to %3")
                                                       .arg(files.size())
                                                       .arg(file_text(files.front()), file_text(files.back()))
                                                 : file_text(files.front()));
        if (!p.error.empty())
            text += QStringLiteral(" Indexing stopped: %1").arg(QString::fromStdString(p.error));
        // The build started just above may be what keeps the job busy. Its progress text then
        // stays in the status line, and the summary waits for that build to install its rows.
        if (!job_->busy())
            host_.show_status(text);
        else if (messages_wanted_)
            opened_text_ = text; // said with the messages of the whole trace
    }
    if (!host_.model().read_error().empty())
        host_.show_status(QStringLiteral("%1. What was shown stays; open the trace again to read it as it "
                                         "is now.")
                              .arg(QString::fromStdString(host_.model().read_error())));
}

} // namespace tvr
