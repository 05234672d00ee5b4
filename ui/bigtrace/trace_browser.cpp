#include "ui/bigtrace/trace_browser.h"

#include "core/filter.h"
#include "core/find.h"
#include "core/formats/index/source_export.h"
#include "core/formats/trace.h"
#include "core/frame_search.h"
#include "core/open_file.h"
#include "ui/bigtrace/source_model.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::size_t sample_bytes = 1 << 20;

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString file_text(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.filename().u16string());
}

// A key test of identifier patterns ("0x123, 60?, 600-605").
KeyTest identifier_test(const std::vector<Pattern>& list)
{
    return [list](MessageKey key) {
        const std::uint32_t id = key.second & 0x1FFFFFFF;
        return std::any_of(list.begin(), list.end(), [id](const Pattern& p) { return p.matches(id); });
    };
}

} // namespace

TraceBrowser::TraceBrowser(std::unique_ptr<IndexedTrace> trace, QWidget* parent)
    : QWidget(parent, Qt::Window), trace_(std::move(trace))
{
    setObjectName(QStringLiteral("trace_browser"));
    const auto& files = trace_->files();
    setWindowTitle(files.size() > 1 ? tr("%1 to %2 (%3 parts)")
                                          .arg(file_text(files.front()), file_text(files.back()))
                                          .arg(files.size())
                                    : file_text(files.front()));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setObjectName(QStringLiteral("index_progress"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("frame_count"));
    top->addWidget(progress_, 1);
    top->addWidget(count_, 1);
    layout->addLayout(top);

    auto* tools = new QHBoxLayout;
    auto box = [&](const QString& label, const QString& hint, auto apply) {
        tools->addWidget(new QLabel(label, this));
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(hint);
        connect(edit, &QLineEdit::returnPressed, this, [edit, apply] { apply(edit->text()); });
        tools->addWidget(edit, 1);
        return edit;
    };
    time_box_ = box(tr("Go to time"), tr("seconds"), [this](const QString& t) { go_to_time(t); });
    find_box_ = box(tr("Find"), tr("ID pattern"), [this](const QString& t) { find(t, true); });
    find_by_ = new QComboBox(this);
    find_by_->setObjectName(QStringLiteral("find_by"));
    find_by_->addItems({tr("Identifier"), tr("Data bytes")});
    connect(find_by_, &QComboBox::currentIndexChanged, this, [this](int by) {
        find_box_->setPlaceholderText(by == 0 ? tr("ID pattern") : tr("DE AD ?? EF"));
    });
    tools->addWidget(find_by_);
    auto* previous = new QPushButton(tr("Previous"), this);
    auto* next = new QPushButton(tr("Next"), this);
    tools->addWidget(previous);
    tools->addWidget(next);
    connect(previous, &QPushButton::clicked, this, [this] { find(find_box_->text(), false); });
    connect(next, &QPushButton::clicked, this, [this] { find(find_box_->text(), true); });
    filter_box_ = box(tr("Include IDs"), tr("all"), [this](const QString& t) { apply_filter(t); });
    plot_box_ = box(tr("Plot"), tr("ID byte [bytes]"), [this](const QString& t) { plot(t); });
    range_box_ = box(tr("Export"), tr("from to (s), or all"), [](const QString&) {});
    auto* save = new QPushButton(tr("Export..."), this);
    save->setObjectName(QStringLiteral("browser_export"));
    tools->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getSaveFileName(
            this, tr("Export"), {}, QString::fromStdString(export_filters(0).front()));
        if (chosen.isEmpty())
            return;
        try {
            export_view(std::filesystem::path(chosen.toStdU16String()), range_box_->text());
        } catch (const std::exception& e) {
            set_status(utf8(e.what()));
        }
    });
    layout->addLayout(tools);

    model_ = new SourceModel(this);
    model_->set_source(trace_.get());
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("browser_list"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(0, 110);
    layout->addWidget(list_, 3);

    auto* per_message = new QPushButton(tr("Messages"), this);
    per_message->setObjectName(QStringLiteral("browser_messages"));
    per_message->setCheckable(true);
    tools->addWidget(per_message);
    connect(per_message, &QPushButton::toggled, this, [this](bool on) { show_messages(on); });
    messages_ = new QTableWidget(this);
    messages_->setObjectName(QStringLiteral("browser_message_rows"));
    messages_->setColumnCount(6);
    messages_->setHorizontalHeaderLabels(
        {tr("Bus"), tr("ID"), tr("Count"), tr("First (s)"), tr("Last (s)"), tr("Period (ms)")});
    messages_->verticalHeader()->hide();
    messages_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    messages_->hide();
    layout->addWidget(messages_, 2);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("browser_plot"));
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->xAxis->setLabel(tr("Time (s)"));
    plot_->setMinimumHeight(180);
    plot_->hide();
    layout->addWidget(plot_, 2);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("browser_status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto key = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { cancel(); });
    key(QKeySequence(Qt::Key_F2), [this] { next_marker(true); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F2), [this] { next_marker(false); });
    key(QKeySequence(Qt::Key_F3), [this] { find(find_box_->text(), true); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { find(find_box_->text(), false); });
    key(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { time_box_->setFocus(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { find_box_->setFocus(); });

    poll_timer_ = new QTimer(this);
    connect(poll_timer_, &QTimer::timeout, this, [this] { poll(); });
    poll_timer_->start(100);
    resize(1100, 720);
    poll();
}

TraceBrowser::~TraceBrowser()
{
    cancel_ = true;
    if (job_.joinable())
        job_.join();
}

const FrameSource& TraceBrowser::shown() const
{
    return filtered_ ? static_cast<const FrameSource&>(*filtered_) : *trace_;
}

QString TraceBrowser::status() const
{
    return status_->text();
}

void TraceBrowser::set_status(const QString& text)
{
    status_->setText(text);
}

void TraceBrowser::poll()
{
    const IndexProgress p = trace_->progress();
    progress_->setFormat(tr("Indexing %p%"));
    progress_->setValue(p.total_bytes == 0 ? 1000 : static_cast<int>(p.bytes * 1000 / p.total_bytes));
    QString count = QLocale().toString(static_cast<qulonglong>(p.frames)) + tr(" frames");
    if (!p.done)
        count += tr(", indexing");
    if (filtered_)
        count += tr("; %1 shown by the filter")
                     .arg(QLocale().toString(static_cast<qulonglong>(filtered_->size())));
    count_->setText(count);
    if (!filtered_)
        model_->grow();
    if (busy() && job_span_ > 0) {
        // A find's progress: the frames looked at of those it may have to look at.
        progress_->setVisible(true);
        progress_->setFormat(tr("%1 %p%").arg(job_name_));
        progress_->setValue(
            static_cast<int>(std::min<std::uint64_t>(1000, job_done_frames_ * 1000 / job_span_)));
    } else if (p.done) {
        progress_->setVisible(false);
        if (!p.error.empty() && status_->text().isEmpty())
            set_status(tr("Indexing stopped: %1").arg(utf8(p.error)));
    }
    if (!model_->error().empty())
        set_status(tr("%1. What was shown stays; open the trace again to read it as it is now.")
                       .arg(utf8(model_->error())));
}

void TraceBrowser::start(const QString& what, std::function<std::function<void()>()> work)
{
    cancel();
    cancel_ = false;
    job_done_ = false;
    job_name_ = what;
    job_span_ = 0;
    job_done_frames_ = 0;
    const std::uint64_t generation = ++generation_;
    set_status(tr("%1... (Esc cancels)").arg(what));
    job_ = std::thread([this, generation, work = std::move(work)] {
        std::function<void()> done;
        std::string error;
        try {
            done = work();
        } catch (const std::exception& e) {
            error = e.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, done, error] {
                if (generation != generation_)
                    return; // a job cancelled and joined before this reached the window
                job_done_ = true;
                if (job_.joinable())
                    job_.join();
                if (cancel_) {
                    set_status(tr("%1 cancelled.").arg(job_name_));
                    return;
                }
                if (!error.empty()) {
                    set_status(utf8(error));
                    return;
                }
                set_status({});
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void TraceBrowser::cancel()
{
    if (!job_.joinable())
        return;
    cancel_ = true;
    job_.join();
    job_done_ = true;
    ++generation_;
    set_status(tr("%1 cancelled.").arg(job_name_));
}

std::uint64_t TraceBrowser::current_row() const
{
    const int row = list_->currentIndex().row();
    return row < 0 ? 0 : static_cast<std::uint64_t>(row);
}

void TraceBrowser::select(std::uint64_t row)
{
    model_->grow();
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    list_->setCurrentIndex(index);
    list_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TraceBrowser::go_to_time(const QString& text)
{
    const FrameSource& source = shown();
    const std::uint64_t ticks = parse_time(text.toStdString(), source.tick_hz());
    const std::uint64_t size = source.size();
    if (size == 0)
        return;
    select(std::min(source.position_at_time(ticks), size - 1));
}

void TraceBrowser::find(const QString& text, bool forward)
{
    const std::string query = text.toStdString();
    std::shared_ptr<const KeyTest> keys;
    FrameTest match;
    if (find_by_->currentIndex() == 0) {
        keys = std::make_shared<const KeyTest>(identifier_test(patterns(query)));
    } else {
        // No block can be passed over for data bytes: every frame is looked at.
        const DataPattern data = data_pattern(query);
        match = [data](const Frame& f) { return data.matches(f); };
    }
    const FrameSource* source = &shown();
    const std::uint64_t from = current_row();
    start(tr("Finding"), [this, source, keys, match, from, forward]() -> std::function<void()> {
        const std::optional<std::uint64_t> found =
            forward ? find_frame(*source, from + 1, source->size(), true, keys.get(), match, &cancel_,
                                 &job_done_frames_)
                    : find_frame(*source, 0, from, false, keys.get(), match, &cancel_, &job_done_frames_);
        return [this, found] {
            if (found)
                select(*found);
            else
                set_status(tr("No further frame matches."));
        };
    });
    job_span_ = forward ? source->size() - std::min(source->size(), from + 1) : from;
}

void TraceBrowser::show_messages(bool shown)
{
    messages_->setVisible(shown);
    if (!shown)
        return;
    const MessageSummaries all = trace_->messages();
    const double hz = trace_->tick_hz();
    messages_->setRowCount(static_cast<int>(all.size()));
    int row = 0;
    for (const auto& [key, m] : all) {
        const bool extended = (key.second & 0x80000000u) != 0;
        const QString id = QStringLiteral("0x") + QString::number(key.second & 0x1FFFFFFF, 16).toUpper() +
                           (extended ? QStringLiteral("x") : QString());
        const double period =
            m.count > 1 ? (static_cast<double>(m.last_time - m.first_time) / hz * 1000.0) / (m.count - 1) : 0;
        const QStringList cells = {
            QStringLiteral("%1%2").arg((key.second & 0x40000000u) ? "LIN" : "CAN").arg(key.first),
            id,
            QLocale().toString(static_cast<qulonglong>(m.count)),
            QString::number(m.first_time / hz, 'f', 3),
            QString::number(m.last_time / hz, 'f', 3),
            m.count > 1 ? QString::number(period, 'f', 3) : QString()};
        for (int c = 0; c < cells.size(); ++c)
            messages_->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
}

void TraceBrowser::set_find_by_data(bool data)
{
    find_by_->setCurrentIndex(data ? 1 : 0);
}

void TraceBrowser::apply_filter(const QString& text)
{
    const std::string wanted = text.trimmed().toStdString();
    if (wanted.empty()) {
        cancel();
        model_->set_source(trace_.get());
        filtered_.reset();
        poll();
        return;
    }
    const KeyTest keys = identifier_test(patterns(wanted));
    start(tr("Filtering"), [this, keys]() -> std::function<void()> {
        auto view = std::make_shared<std::unique_ptr<FilteredFrames>>(
            std::make_unique<FilteredFrames>(*trace_, keys, nullptr, trace_->size(), &cancel_));
        return [this, view] {
            model_->set_source(view->get());
            filtered_ = std::move(*view);
            poll();
        };
    });
}

void TraceBrowser::next_marker(bool forward)
{
    const std::vector<MarkerEvent> marks = shown().markers();
    const std::uint64_t at = current_row();
    std::optional<std::uint64_t> found;
    for (const MarkerEvent& m : marks) {
        if (forward && m.frame > at && (!found || m.frame < *found))
            found = m.frame;
        if (!forward && m.frame < at && (!found || m.frame > *found))
            found = m.frame;
    }
    if (found)
        select(*found);
    else
        set_status(forward ? tr("No mark after this frame.") : tr("No mark before this frame."));
}

void TraceBrowser::plot(const QString& text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    bool ok_id = false, ok_byte = true, ok_bytes = true;
    const std::uint32_t id = parts.value(0).toUInt(&ok_id, 16);
    const int byte = parts.size() > 1 ? parts[1].toInt(&ok_byte) : 0;
    const int bytes = parts.size() > 2 ? parts[2].toInt(&ok_bytes) : 1;
    if (!ok_id || !ok_byte || !ok_bytes || byte < 0 || byte > 63 || bytes < 1 || bytes > 4 ||
        byte + bytes > 64)
        throw std::runtime_error(
            "Plot: give an identifier in hex, the first byte and 1 to 4 bytes, for example 101 0 2");
    const KeyTest keys = [id](MessageKey key) { return (key.second & 0x1FFFFFFF) == id; };
    const SignalValue value = [byte, bytes](const Frame& f) -> std::optional<double> {
        if (f.length < byte + bytes)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | f.data[byte + i];
        return static_cast<double>(v);
    };
    const std::uint32_t hz = trace_->tick_hz();
    start(tr("Plotting"), [this, keys, value, hz, text]() -> std::function<void()> {
        auto runs = std::make_shared<std::vector<RunExtremes>>(
            signal_extremes(*trace_, keys, value, trace_->size(), &cancel_));
        return [this, runs, hz, text] {
            QVector<double> t, low, high;
            for (const RunExtremes& r : *runs) {
                if (r.count == 0)
                    continue;
                t.push_back(static_cast<double>(r.first_time) / hz);
                low.push_back(r.minimum);
                high.push_back(r.maximum);
            }
            plot_->clearGraphs();
            QCPGraph* top = plot_->addGraph();
            QCPGraph* bottom = plot_->addGraph();
            top->setData(t, high, true);
            bottom->setData(t, low, true);
            top->setPen(QPen(QColor(0x1f, 0x6f, 0xb4)));
            bottom->setPen(QPen(QColor(0x1f, 0x6f, 0xb4)));
            top->setBrush(QColor(0x1f, 0x6f, 0xb4, 60));
            top->setChannelFillGraph(bottom);
            plot_->yAxis->setLabel(text);
            plot_->rescaleAxes();
            plot_->show();
            plot_->replot();
        };
    });
}

void TraceBrowser::export_view(const std::filesystem::path& path, const QString& range)
{
    const TraceFormat* format = format_for_path(path);
    if (!format || !format->make_writer)
        throw std::runtime_error("Choose a file name ending in a format to write: " +
                                 path.filename().string());
    const FrameSource* source = &shown();
    std::uint64_t first = 0;
    std::uint64_t last = source->size();
    const QStringList ends = range.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (ends.size() == 2) {
        first = source->position_at_time(parse_time(ends[0].toStdString(), source->tick_hz()));
        last = source->position_at_time(parse_time(ends[1].toStdString(), source->tick_hz()) + 1);
    } else if (!ends.isEmpty()) {
        throw std::runtime_error(
            "Export: give the first and the last second, for example 10 70.5, or nothing");
    }
    const std::int64_t unix_start = trace_->summary().start_unix_ns;
    const bool directions = !trace_->summary().directions_unknown;
    start(tr("Exporting"),
          [this, source, first, last, format, path, unix_start, directions]() -> std::function<void()> {
              const SourceExport done =
                  export_source(*source, first, last, *format, path, unix_start, &cancel_, directions);
              return [this, done, path] {
                  set_status(tr("Exported %1 frames and %2 marks to %3.")
                                 .arg(done.frames)
                                 .arg(done.markers)
                                 .arg(QString::fromStdU16String(path.filename().u16string())) +
                             (done.left_out
                                  ? tr(" Left out %1 frames the format cannot carry.").arg(done.left_out)
                                  : QString()));
              };
          });
}

TraceBrowser* open_in_browser(const std::filesystem::path& path, std::size_t frame_limit, QWidget* parent)
{
    const TraceFormat* format = format_for_path(path);
    if (!format || !IndexedTrace::can_index(*format))
        return nullptr;
    std::vector<std::filesystem::path> files = trace_files(path);
    std::uint64_t total = 0;
    for (const auto& file : files) {
        std::error_code ec;
        total += std::filesystem::file_size(file, ec);
    }
    // The first megabyte says how many frames the whole holds, near enough.
    std::string head(sample_bytes, '\0');
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_for_reading(files.front()), &std::fclose);
        if (!file)
            return nullptr; // the whole reading says why
        head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    }
    if (head.size() < sample_bytes)
        return nullptr;
    const Trace sample = read_trace_bytes(*format, head);
    if (trace_evidence(sample.summary) == 0)
        throw std::runtime_error(path.filename().string() +
                                 " is not a trace this program reads (nothing in it reads as " +
                                 std::string(format->name) + ")");
    const double estimate =
        static_cast<double>(sample.frames.size()) * static_cast<double>(total) / head.size();
    if (estimate <= static_cast<double>(frame_limit))
        return nullptr;
    auto* browser = new TraceBrowser(
        std::make_unique<IndexedTrace>(*format, std::move(files), IndexOptions{.follow = true}), parent);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->show();
    return browser;
}

} // namespace tvr
