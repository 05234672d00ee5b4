// The window's costs with a million retained frames in scroll-log mode: one tick (demo frames,
// collect, row update, list invalidation), one repaint of the list, Find, Go to time and Next
// marker, copying a million rows, and start-up to a painted window.
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/copy/copy.h"
#include "ui/copy/copy_feature.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/list/frame_table.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <mutex>

namespace {

struct Quiet : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message&) override { return tvr::MessageAnswer::yes; }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

// A window in scroll-log mode holding `frames` demo frames, with the demo running.
// `last_id`, when not 0, is the identifier of the newest frame.
std::unique_ptr<tvr::MainWindow> loaded_window(Quiet& dialogs, std::uint32_t frames,
                                               std::uint32_t last_id = 0)
{
    auto window = std::make_unique<tvr::MainWindow>(dialogs);
    window->tick_timer().stop();
    window->resize(1260, 820);
    window->show();
    window->ui().scroll_log->click();
    tvr::Engine& engine = window->engine();
    engine.start_capture(true);
    {
        std::vector<tvr::Frame> loaded;
        loaded.reserve(frames);
        for (std::uint32_t n = 0; n < frames; ++n)
            loaded.push_back(tvr::demo_frame(n, 4000, false));
        if (last_id != 0 && !loaded.empty())
            loaded.back().id = last_id;
        engine.capture().hand_over().queue(loaded);
    }
    engine.capture().continue_demo_at(frames);
    engine.collect();
    QApplication::processEvents();
    return window;
}

void BM_tick_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    // Room for the ticks of the run below the memory limit of 1,000,000 frames.
    auto window = loaded_window(dialogs, 990'000);
    for (auto _ : state) {
        window->tick();
        if (window->engine().store().size() >= 999'000) {
            state.PauseTiming();
            state.SkipWithError("memory limit reached");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(window->model().rowCount());
    window->engine().capture().saved();
}
BENCHMARK(BM_tick_million_rows)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_list_repaint_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    auto window = loaded_window(dialogs, 1'000'000 - 24);
    window->engine().stop_capture();
    QTableView* grid = window->ui().grid;
    for (auto _ : state) {
        window->model().clear_cells_asked();
        grid->viewport()->repaint();
        benchmark::DoNotOptimize(window->model().cells_asked());
    }
    state.counters["cells"] = static_cast<double>(window->model().cells_asked());
    window->engine().capture().saved();
}
BENCHMARK(BM_list_repaint_million_rows)->Unit(benchmark::kMillisecond);

// Find, Go to time and Next marker as the user starts them, over a million rows of a stopped
// capture: the find by identifier and the marker search look at every row before they find the
// only match, the last row.
void BM_window_find_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    auto window = loaded_window(dialogs, 1'000'000 - 24, 0x7FF);
    window->engine().stop_capture();
    const tvr::FindControls& f = window->feature<tvr::FindFeature>()->bar().ui();
    f.text->setText(QStringLiteral("0x7FF"));
    const int last = window->model().rowCount() - 1;
    for (auto _ : state) {
        window->ui().grid->selectRow(0);
        f.next->click();
    }
    state.counters["rows"] = static_cast<double>(last + 1);
    window->engine().capture().saved();
}
BENCHMARK(BM_window_find_million_rows)->Unit(benchmark::kMillisecond);

void BM_window_go_to_time_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    auto window = loaded_window(dialogs, 1'000'000 - 24);
    window->engine().stop_capture();
    const tvr::FindControls& f = window->feature<tvr::FindFeature>()->bar().ui();
    f.time->setText(QStringLiteral("4000.5"));
    for (auto _ : state)
        f.go->click();
    window->engine().capture().saved();
}
BENCHMARK(BM_window_go_to_time_million_rows)->Unit(benchmark::kMillisecond);

void BM_window_next_marker_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    auto window = loaded_window(dialogs, 1'000'000 - 24);
    // The only marked frame is the last one.
    window->engine().add_marker(1);
    window->engine().stop_capture();
    for (auto _ : state) {
        window->ui().grid->clearSelection();
        window->feature<tvr::FindFeature>()->bar().ui().next_marker->click();
    }
    window->engine().capture().saved();
}
BENCHMARK(BM_window_next_marker_million_rows)->Unit(benchmark::kMillisecond);

// Ctrl+A, Ctrl+C over a million rows of a stopped capture: the clipboard text as the copy builds it
// (arg 0: the text in one go; arg 1: Edit > Copy rows as the user starts it). `longest_gap_ms` is the
// longest time the window's events waited meanwhile, the freeze the user sees.
void BM_copy_million_rows(benchmark::State& state)
{
    Quiet dialogs;
    auto window = loaded_window(dialogs, 1'000'000 - 24);
    window->engine().stop_capture();
    QTableView* grid = window->ui().grid;
    grid->selectAll();
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    std::size_t bytes = 0;
    for (auto _ : state) {
        since.start();
        beat.start();
        if (state.range(0) == 0) {
            const QString text = tvr::selected_rows_text(*grid);
            bytes = static_cast<std::size_t>(text.size());
        } else {
            window->feature<tvr::CopyFeature>()->copy_rows();
            bytes = static_cast<std::size_t>(QApplication::clipboard()->text().size());
        }
        longest = std::max(longest, since.elapsed());
        beat.stop();
    }
    state.counters["chars"] = static_cast<double>(bytes);
    state.counters["hash"] = static_cast<double>(qHash(QApplication::clipboard()->text()) % 1000000);
    state.counters["longest_gap_ms"] = static_cast<double>(longest);
    window->engine().capture().saved();
}
BENCHMARK(BM_copy_million_rows)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_start_to_painted_window(benchmark::State& state)
{
    Quiet dialogs;
    for (auto _ : state) {
        tvr::MainWindow window(dialogs);
        window.resize(1260, 820);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_start_to_painted_window)->Unit(benchmark::kMillisecond);

} // namespace

// The application lives in main so that it ends before Qt's own globals; a static one was
// destroyed after them and the program crashed on its way out.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
