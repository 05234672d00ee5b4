// The window's costs with a million retained frames in scroll-log mode: one tick (demo frames,
// collect, row update, list invalidation), one repaint of the list, and start-up to a painted
// window.
#include "ui/dialogs.h"
#include "ui/frame_table.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <mutex>

namespace {

struct Quiet : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message&) override { return tvr::MessageAnswer::yes; }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

// A window in scroll-log mode holding `frames` demo frames, with the demo running.
std::unique_ptr<tvr::MainWindow> loaded_window(Quiet& dialogs, std::uint32_t frames)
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
