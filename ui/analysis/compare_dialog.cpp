#include "ui/analysis/compare_dialog.h"

#include "analysis/analysis_csv.h"
#include "analysis/trace_file_stream.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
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
    std::atomic<double> progress{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::mutex mutex;
    TraceProfile profile;
    std::string error;
    std::thread thread;
};

namespace {

// Stops the file's reading once the dialog asks.
class Cancellable final : public FrameVisitor {
public:
    Cancellable(TraceProfiler& profiler, const std::atomic<bool>& stop) : profiler_(profiler), stop_(stop) {}
    bool frame(const Frame& frame) override
    {
        return !stop_.load(std::memory_order_relaxed) && profiler_.frame(frame);
    }
    void error_frame(std::uint64_t time, std::uint8_t bus) override { profiler_.error_frame(time, bus); }

private:
    TraceProfiler& profiler_;
    const std::atomic<bool>& stop_;
};

} // namespace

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
    connect(rate_, &QDoubleSpinBox::valueChanged, this, [this] { show_differences(); });
    connect(range_, &QDoubleSpinBox::valueChanged, this, [this] { show_differences(); });
    auto* timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this] { poll(); });
    timer->start();
}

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
    if (work_ && work_->thread.joinable())
        work_->thread.join();
    ProfileOptions options;
    options.decoder = decoder_ && !decoder_->empty() ? decoder_ : nullptr;
    // The window's frames change on the window thread only, so they are read here, before the file.
    SourceStream current(current_);
    a_ = profile_trace(current, options);
    have_profiles_ = false;
    differences_.clear();
    const std::u8string name = other.filename().u8string();
    name_b_ = std::string(name.begin(), name.end());
    status_->setText(tr("Reading %1...").arg(QString::fromStdString(name_b_)));
    report_->clear();
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    auto work = std::make_shared<Work>();
    work_ = work;
    work->thread = std::thread([work, other, options] {
        try {
            TraceFileStream stream(other);
            TraceProfiler profiler(stream.tick_hz(), options);
            Cancellable visitor(profiler, work->stop);
            stream.read(visitor, [&work](double done) { work->progress = done; });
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

void CompareDialog::cancel()
{
    if (work_)
        work_->stop = true;
}

bool CompareDialog::wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (running() && timer.elapsed() < ms)
        QThread::msleep(5);
    poll();
    return !running();
}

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size()))
        status_->setText(tr("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace tvr
