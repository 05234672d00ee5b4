/*
 * Compares two traces by profiling each one and diffing the profiles. start() profiles the
 * window's frames at once and hands the file to a worker thread, which leaves its profile or an
 * error in a shared Work. A timer calls poll(), which joins the finished worker, takes the profile
 * over and calls show_differences(); the tolerance boxes call that again on the kept profiles.
 * find_offset() and overlay() go back to the file on the window thread, so they refuse to run
 * before a start() or while the worker is reading.
 */
#include "ui/analysis/compare_dialog.h"

#include "analysis/analysis_csv.h"
#include "analysis/event_time.h"
#include "analysis/trace_file_stream.h"
#include "core/find.h"
#include "ui/analysis/overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

namespace tvr {

// What the worker shares with the window thread: progress and the stop flag as atomics, the result
// under the mutex once `done` is set.
struct CompareDialog::Work {
    // Fraction of the file read so far, 0 to 1; poll() scales it to the bar's 0 to 1000, so 0.25
    // shows as 250.
    std::atomic<double> progress{0};
    std::atomic<bool> stop{false};
    // Set as the worker's last step, after the profile or the error is stored, so that running()
    // stays true until there is a result to collect.
    std::atomic<bool> done{false};
    // Guards `profile` and `error`, of which a finished run fills one.
    std::mutex mutex;
    TraceProfile profile;
    std::string error;
    // Joined by poll(), start() or the dialog's destructor, whichever comes first. A std::thread
    // destroyed while still joinable ends the program, so a Work must not be dropped before that.
    std::thread thread;
};

namespace {

// Stops the file's reading once the dialog asks.
class Cancellable final : public FrameVisitor {
public:
    // Keeps references only: the profiler and the flag must outlive the reading.
    Cancellable(TraceProfiler& profiler, const std::atomic<bool>& stop) : profiler_(profiler), stop_(stop) {}
    bool frame(const Frame& frame) override
    {
        // Returning false ends the reading, so a stop takes effect at the next frame. Relaxed
        // order is enough because the flag guards no other data.
        return !stop_.load(std::memory_order_relaxed) && profiler_.frame(frame);
    }
    void error_frame(std::uint64_t time, std::uint8_t bus) override { profiler_.error_frame(time, bus); }

private:
    TraceProfiler& profiler_;
    const std::atomic<bool>& stop_;
};

} // namespace

// Keeps `current` by reference and `decoder` as a plain pointer, so both must outlive the dialog.
// Nothing is read until start() is called.
CompareDialog::CompareDialog(const FrameSource& current, const Decoder* decoder, QWidget* parent)
    : QDialog(parent), current_(current), decoder_(decoder)
{
    setObjectName(QStringLiteral("compare_dialog"));
    setWindowTitle(tr("Compare traces"));
    // Modal: the databases the worker decodes with cannot be changed while it reads.
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("compare_status"));
    layout->addWidget(status_);
    auto* row = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    row->addWidget(progress_, 1);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("compare_cancel"));
    row->addWidget(cancel_);
    layout->addLayout(row);
    auto* tolerances = new QHBoxLayout;
    tolerances->addWidget(new QLabel(tr("Rates differ beyond"), this));
    rate_ = new QDoubleSpinBox(this);
    rate_->setObjectName(QStringLiteral("compare_rate_tolerance"));
    rate_->setRange(0, 1000);
    rate_->setValue(10);
    rate_->setSuffix(QStringLiteral(" %"));
    tolerances->addWidget(rate_);
    tolerances->addWidget(new QLabel(tr("signal ranges beyond"), this));
    range_ = new QDoubleSpinBox(this);
    range_->setObjectName(QStringLiteral("compare_range_tolerance"));
    range_->setRange(0, 1000);
    range_->setValue(5);
    range_->setSuffix(QStringLiteral(" %"));
    tolerances->addWidget(range_);
    tolerances->addStretch();
    layout->addLayout(tolerances);
    report_ = new QPlainTextEdit(this);
    report_->setObjectName(QStringLiteral("compare_report"));
    report_->setReadOnly(true);
    report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    report_->setMinimumSize(640, 360);
    layout->addWidget(report_, 1);
    auto* overlay_row = new QHBoxLayout;
    overlay_row->addWidget(new QLabel(tr("Overlay from B"), this));
    overlay_signal_ = new QComboBox(this);
    overlay_signal_->setObjectName(QStringLiteral("overlay_signal"));
    overlay_row->addWidget(overlay_signal_, 1);
    overlay_row->addWidget(new QLabel(tr("moved by"), this));
    offset_ = new QDoubleSpinBox(this);
    offset_->setObjectName(QStringLiteral("overlay_offset"));
    offset_->setRange(-1e7, 1e7);
    offset_->setDecimals(6);
    offset_->setSuffix(QStringLiteral(" s"));
    overlay_row->addWidget(offset_);
    event_ = new QLineEdit(this);
    event_->setObjectName(QStringLiteral("overlay_event"));
    event_->setPlaceholderText(tr("event: 0x123 or 0x123 DE ?? 01"));
    overlay_row->addWidget(event_);
    auto* find = new QPushButton(tr("Offset from event"), this);
    find->setObjectName(QStringLiteral("overlay_find"));
    overlay_row->addWidget(find);
    auto* lay = new QPushButton(tr("Overlay"), this);
    lay->setObjectName(QStringLiteral("overlay_add"));
    overlay_row->addWidget(lay);
    layout->addLayout(overlay_row);
    connect(find, &QPushButton::clicked, this, [this] { find_offset(event_->text()); });
    // An empty box has index -1, which would become a huge number as a size_t, so it is kept from
    // overlay().
    connect(lay, &QPushButton::clicked, this, [this] {
        if (overlay_signal_->currentIndex() >= 0)
            overlay(static_cast<std::size_t>(overlay_signal_->currentIndex()));
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("compare_copy"));
    QPushButton* save = buttons->addButton(tr("Export CSV..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("compare_export"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text()); });
    connect(save, &QPushButton::clicked, this, [this] { export_csv(); });
    // Connected after the starting values are set, so building the dialog triggers no comparison.
    connect(rate_, &QDoubleSpinBox::valueChanged, this, [this] { show_differences(); });
    connect(range_, &QDoubleSpinBox::valueChanged, this, [this] { show_differences(); });
    // Runs for the dialog's whole life, so a later start() needs no timer of its own; poll()
    // returns at once while there is no work.
    auto* timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this] { poll(); });
    timer->start();
}

// The flag is raised before the join, so closing waits for the worker to reach its next frame
// rather than the end of the file.
CompareDialog::~CompareDialog()
{
    if (work_ && work_->thread.joinable()) {
        work_->stop = true;
        work_->thread.join();
    }
}

void CompareDialog::start(const std::filesystem::path& other)
{
    if (running())
        return;
    // The last worker may have finished without poll() having collected it yet. It is joined here
    // because replacing `work_` could otherwise destroy a joinable thread.
    if (work_ && work_->thread.joinable())
        work_->thread.join();
    ProfileOptions options;
    // A decoder without content is passed on as none at all.
    options.decoder = decoder_ && !decoder_->empty() ? decoder_ : nullptr;
    // The window's frames change on the window thread only, so they are read here, before the file.
    SourceStream current(current_);
    a_ = profile_trace(current, options);
    // Keeps a tolerance change during the reading from comparing the new A with the B of an
    // earlier run.
    have_profiles_ = false;
    differences_.clear();
    // Kept after the reading ends, since find_offset() and overlay() open the file again.
    other_ = other;
    // The name is taken as UTF-8 and copied byte by byte, the encoding QString::fromStdString()
    // expects.
    const std::u8string name = other.filename().u8string();
    name_b_ = std::string(name.begin(), name.end());
    status_->setText(tr("Reading %1...").arg(QString::fromStdString(name_b_)));
    report_->clear();
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    // The worker holds its own share of the Work and copies of the path and options, so it never
    // touches the dialog's members.
    auto work = std::make_shared<Work>();
    work_ = work;
    work->thread = std::thread([work, other, options] {
        try {
            TraceFileStream stream(other);
            TraceProfiler profiler(stream.tick_hz(), options);
            Cancellable visitor(profiler, work->stop);
            stream.read(visitor, [&work](double done) { work->progress = done; });
            // Reached after a stop as well, with a profile of only part of the file; poll() sees
            // the flag and does not use it.
            TraceProfile profile = profiler.finish();
            const std::lock_guard<std::mutex> lock(work->mutex);
            work->profile = std::move(profile);
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> lock(work->mutex);
            work->error = e.what();
        }
        work->done = true;
    });
}

bool CompareDialog::running() const
{
    return work_ && !work_->done;
}

// Only raises the flag. running() stays true until the worker has ended, and poll() then reports
// the cancellation.
void CompareDialog::cancel()
{
    if (work_)
        work_->stop = true;
}

// Blocks the window thread, so the timer cannot fire meanwhile; poll() is therefore called by hand
// to collect the result. After a timeout that call merely updates the progress bar, and the worker
// reads on.
bool CompareDialog::wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (running() && timer.elapsed() < ms)
        QThread::msleep(5);
    poll();
    return !running();
}

// Collects each run once: after the join the thread is no longer joinable, so later ticks stop at
// the second check and leave the status text alone.
void CompareDialog::poll()
{
    if (!work_)
        return;
    progress_->setValue(static_cast<int>(work_->progress.load() * 1000));
    if (!work_->done || !work_->thread.joinable())
        return;
    work_->thread.join();
    cancel_->setEnabled(false);
    progress_->hide();
    const std::lock_guard<std::mutex> lock(work_->mutex);
    // Checked before the error and before `b_` is touched, so a cancelled run leaves
    // `have_profiles_` false and the report empty.
    if (work_->stop) {
        status_->setText(tr("Cancelled: %1 was not read to its end.").arg(QString::fromStdString(name_b_)));
        return;
    }
    if (!work_->error.empty()) {
        status_->setText(QString::fromStdString(work_->error));
        return;
    }
    b_ = std::move(work_->profile);
    have_profiles_ = true;
    status_->setText(tr("A: this window, %1 frames of %2 messages. B: %3, %4 frames of %5 messages.")
                         .arg(a_.frames)
                         .arg(a_.messages.size())
                         .arg(QString::fromStdString(name_b_))
                         .arg(b_.frames)
                         .arg(b_.messages.size()));
    show_differences();
}

// Works from the stored profiles alone. The boxes hold percent and the comparison takes fractions,
// so 10 % is passed as 0.10. `differences_` is replaced together with the report, which keeps the
// CSV export in step with the text.
void CompareDialog::show_differences()
{
    if (!have_profiles_)
        return;
    CompareOptions options;
    options.rate_tolerance = rate_->value() / 100;
    options.range_tolerance = range_->value() / 100;
    differences_ = compare_traces(a_, b_, options);
    report_->setPlainText(QString::fromStdString(compare_text(differences_, options, "A", "B")));
}

QString CompareDialog::text() const
{
    return status_->text() + "\n\n" + report_->toPlainText();
}

// Follows the tolerances last applied; without differences it is the header line alone.
std::string CompareDialog::csv() const
{
    std::string out(compare_csv_header);
    append_compare_csv(out, differences_);
    return out;
}

void CompareDialog::export_csv()
{
    const QString caption = tr("Export differences");
    const QString filters = tr("CSV (*.csv)");
    const QString path =
        choose_ ? choose_(caption, filters) : QFileDialog::getSaveFileName(this, caption, {}, filters);
    if (path.isEmpty())
        return;
    QFile file(path);
    const std::string content = csv();
    // A write shorter than the content counts as a failure, as does a file that does not open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size()))
        status_->setText(tr("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace tvr

namespace tvr {

// Each entry carries the signal's index in the feed, because external series are skipped and rows
// and indices drift apart: with an external series at 0 and a signal at 1, row 0 carries 1. A null
// feed leaves the box empty and makes overlay() return early. The feed is not owned and must stay
// alive while it is set.
void CompareDialog::set_plot(const PlotFeed* feed, AddPoints add)
{
    feed_ = feed;
    add_points_ = std::move(add);
    overlay_signal_->clear();
    for (std::size_t i = 0; feed && i < feed->size(); ++i)
        if (!feed->external(i))
            overlay_signal_->addItem(QString::fromStdString(shown_name(feed->signal(i))),
                                     static_cast<qulonglong>(i));
}

bool CompareDialog::find_offset(const QString& pattern)
{
    if (other_.empty() || running())
        return false;
    try {
        // "0x123", or "0x123 DE AD ?? EF": the identifier, then data bytes the frame must hold.
        const std::string text = pattern.trimmed().toStdString();
        const std::size_t space = text.find(' ');
        const FindQuery query = find_query(FindBy::identifier, text.substr(0, space));
        const std::optional<DataPattern> data =
            space == std::string::npos ? std::nullopt
                                       : std::optional<DataPattern>(data_pattern(text.substr(space + 1)));
        const auto match = [&query, &data](const Frame& f) {
            return query.matches(f) && (!data || data->matches(f));
        };
        SourceStream a(current_);
        TraceFileStream b(other_);
        const std::optional<double> in_a = first_event(a, match);
        // B is searched only when A has a match, so the message below can tell which trace lacks
        // the event: a found `in_a` means it was B.
        const std::optional<double> in_b = in_a ? first_event(b, match) : std::nullopt;
        if (!in_a || !in_b) {
            status_->setText(tr("No frame matches %1 in %2.")
                                 .arg(pattern, in_a ? QStringLiteral("B") : QStringLiteral("A")));
            return false;
        }
        // With the event at 12.5 s in A and 2 s in B the offset is 10.5 s, which moves B's event
        // onto A's.
        offset_->setValue(*in_a - *in_b);
        status_->setText(tr("Event %1: at %2 s in A, at %3 s in B.")
                             .arg(pattern, QString::number(*in_a, 'f', 6), QString::number(*in_b, 'f', 6)));
        return true;
    } catch (const std::exception& e) {
        // Exceptions from parsing the pattern and from reading the file both end as status text,
        // with the offset unchanged.
        status_->setText(QString::fromStdString(e.what()));
        return false;
    }
}

// `index` is a row of the signal box; the feed index is read from that row's data, and `index`
// itself serves only when the row carries none.
void CompareDialog::overlay(std::size_t index)
{
    if (!feed_ || !add_points_ || other_.empty() || running())
        return;
    const QVariant data = overlay_signal_->itemData(static_cast<int>(index));
    const std::size_t signal = data.isValid() ? static_cast<std::size_t>(data.toULongLong()) : index;
    if (signal >= feed_->size())
        return;
    try {
        TraceFileStream b(other_);
        const double offset = offset_->value();
        // Copied, so the name built below does not depend on the feed's own entry.
        PlotSignal source = feed_->signal(signal);
        PlotSeries points = overlay_series(b, source, offset);
        // Counted before the points are moved away, for the status text.
        const std::size_t n = points.size();
        add_points_(overlay_signal(source, "B", offset), std::move(points));
        status_->setText(tr("%1 points of B laid over the plot.").arg(n));
    } catch (const std::exception& e) {
        status_->setText(QString::fromStdString(e.what()));
    }
}

} // namespace tvr
