// The window with a long trace read through its index, measured as a user meets it: the main window
// (offscreen) opens the trace, scrolls to random rows and paints the list, builds a filter and plots a
// signal over the whole trace; the process's peak memory at each step.
//   window_big_trace TRACE [scrolls]          (bench/big_trace_files writes such traces)
// WINDOW_BIG_TRACE_HEAP=1 also prints what malloc holds at each step.
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/files/files_feature.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/shell/main_window.h"
#include "ui/trace/background_job.h"
#include "ui/trace/trace_feature.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

struct Quiet : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message&) override { return tvr::MessageAnswer::yes; }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

void wait_for(const std::function<bool()>& done)
{
    while (!done()) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

double peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (std::getenv("WINDOW_BIG_TRACE_HEAP")) {
        const struct mallinfo2 m = mallinfo2();
        std::printf("  [heap in use %.0f MB, held by malloc %.0f MB, mmapped %.0f MB]\n",
                    m.uordblks / 1048576.0, (m.arena) / 1048576.0, m.hblkhd / 1048576.0);
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-32s median %7.3f ms  worst %7.3f ms  (%zu)\n", what, ms[ms.size() / 2], ms.back(),
                ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_big_trace TRACE [scrolls]\n");
        return 2;
    }
    const int scrolls = argc > 2 ? std::atoi(argv[2]) : 300;
    Quiet dialogs;
    tvr::MainWindow window(dialogs);
    window.tick_timer().stop();
    window.resize(1260, 820);
    window.show();
    QApplication::processEvents();
    std::printf("window shown, no trace: peak     %.0f MB\n", peak_mb());
    window.ui().scroll_log->click(); // every frame
    tvr::TraceFeature& trace = *window.feature<tvr::TraceFeature>();
    QElapsedTimer clock;
    clock.start();
    window.feature<tvr::FilesFeature>()->open_trace_file(argv[1]);
    if (!trace.active()) {
        std::fprintf(stderr, "%s is too short to be read through its index\n", argv[1]);
        return 1;
    }
    window.list().viewport()->repaint();
    std::printf("first rows painted               %7.1f ms\n", clock.nsecsElapsed() / 1e6);
    wait_for([&] { return trace.trace()->progress().done; });
    const std::uint64_t frames = trace.trace()->size();
    std::printf("indexed %llu frames              %7.1f ms, peak %.0f MB\n",
                static_cast<unsigned long long>(frames), clock.nsecsElapsed() / 1e6, peak_mb());

    // Scroll to a random frame and paint the list, as a drag of the scroll bar or Go to time does.
    std::mt19937_64 random(21);
    std::vector<double> ms;
    for (int i = 0; i < scrolls; ++i) {
        const std::uint64_t row = random() % frames;
        clock.restart();
        window.scroll_to_row(static_cast<std::size_t>(row));
        window.list().viewport()->repaint();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    report("scroll to a random row and paint", ms);
    // The same by dragging the scroll bar that spans the trace (shown past the list's window of rows).
    if (auto* span = window.list().findChild<QScrollBar*>(QStringLiteral("list_span_bar"));
        span && span->isVisible()) {
        ms.clear();
        for (int i = 0; i < scrolls; ++i) {
            const auto to = static_cast<int>(random() % (static_cast<std::uint64_t>(span->maximum()) + 1));
            clock.restart();
            span->setValue(to);
            window.list().viewport()->repaint();
            ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        report("drag the scroll bar and paint", ms);
    }
    std::printf("peak after scrolling             %.0f MB\n", peak_mb());

    // The first plot of a signal over the whole trace, then zooms drawn from its summary.
    tvr::ByteSignal bytes;
    bytes.id = 0x101;
    bytes.layout.start_bit = 16;
    bytes.layout.length = 16;
    clock.restart();
    window.feature<tvr::PlotFeature>()->plot_signal(tvr::plot_signal(bytes));
    wait_for([&] { return !trace.job().busy(); });
    std::printf("first plot over the trace        %7.1f ms, peak %.0f MB\n", clock.nsecsElapsed() / 1e6,
                peak_mb());

    // A filter over the whole trace (a third of the messages).
    window.ui().include_box->setText(QStringLiteral("100-163"));
    clock.restart();
    window.ui().apply->click();
    wait_for([&] { return !trace.job().busy(); });
    std::printf("filter over the trace            %7.1f ms, %llu pass, peak %.0f MB\n",
                clock.nsecsElapsed() / 1e6, static_cast<unsigned long long>(trace.shown()->size()),
                peak_mb());
    ms.clear();
    const std::uint64_t shown = trace.shown()->size();
    for (int i = 0; i < scrolls; ++i) {
        const std::uint64_t row = random() % shown;
        clock.restart();
        window.scroll_to_row(static_cast<std::size_t>(row));
        window.list().viewport()->repaint();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    report("filtered: scroll and paint", ms);
    std::printf("peak with the trace open, plotted and filtered: %.0f MB\n", peak_mb());
    window.engine().capture().saved();
    return 0;
}
