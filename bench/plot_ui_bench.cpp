// The plot as the window draws it: a full redraw of four signals of a million points each at 1920
// pixels, a live tick that appends to eight plotted signals and redraws, and zooming from the whole
// trace to a millisecond and back. Runs offscreen.
#include "ui/plot/plot_view.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <qcustomplot.h>

namespace {

tvr::PlotSignal byte_signal(int k)
{
    tvr::PlotSignal s;
    s.name = "signal " + std::to_string(k);
    s.definition = 0x100u + static_cast<unsigned>(k);
    s.value = [](const tvr::Frame& f) -> std::optional<double> { return f.data[0] + f.data[1] * 256.0; };
    return s;
}

// `count` signals with `points` points each, 1 ms apart, a noisy ramp.
std::vector<tvr::Frame> frames_for(int count, std::size_t points)
{
    std::vector<tvr::Frame> frames;
    frames.reserve(points * static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < points; ++i) {
        for (int k = 0; k < count; ++k) {
            tvr::Frame f{};
            f.id = 0x100u + static_cast<unsigned>(k);
            f.length = 8;
            f.time = i * 4; // 4000 ticks a second: 1 ms apart
            const auto v =
                static_cast<unsigned>((i / 7 + (i * 7919) % 13 + static_cast<std::size_t>(k) * 100) % 65536);
            f.data[0] = static_cast<std::uint8_t>(v);
            f.data[1] = static_cast<std::uint8_t>(v >> 8);
            frames.push_back(f);
        }
    }
    return frames;
}

struct Plot {
    tvr::PlotFeed feed;
    tvr::PlotView view{feed};
    explicit Plot(int count)
    {
        for (int k = 0; k < count; ++k)
            feed.add(byte_signal(k));
        view.resize(1920 + 90, 900); // lanes of about 1920 pixels beside the value axes
        view.show();
        view.signals_changed();
    }
    void paint() { view.plot().replot(QCustomPlot::rpImmediateRefresh); }
};

void full_redraw_4x1M(benchmark::State& state)
{
    Plot plot(4);
    plot.feed.append(frames_for(4, 1'000'000), 4000);
    plot.view.signals_changed();
    plot.view.set_time_range({0, 1000});
    for (auto _ : state) {
        plot.view.set_time_range({0, 1000});
        plot.paint();
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bytes += plot.feed.series(i).bytes();
    state.counters["bytes_per_point"] = static_cast<double>(bytes) / 4e6;
}
BENCHMARK(full_redraw_4x1M)->Unit(benchmark::kMillisecond);

// Eight signals following a live capture: 24 frames of each arrive and the view follows them. The
// tick's own work is the points' reading, the reduction and the hand-over to the graphs; the paint
// follows in the event loop, once per tick at most, and is measured on its own below.
void live_tick_8_signals(benchmark::State& state)
{
    const bool paint = state.range(0) != 0;
    Plot plot(8);
    const std::vector<tvr::Frame> history = frames_for(8, 100'000);
    plot.feed.append(history, 4000);
    plot.view.signals_changed();
    std::vector<tvr::Frame> tick = frames_for(8, 24);
    std::uint64_t time = history.back().time;
    for (auto _ : state) {
        for (tvr::Frame& f : tick)
            f.time = ++time;
        plot.feed.append(tick, 4000);
        plot.view.points_changed();
        if (paint)
            plot.paint();
    }
    state.SetLabel(paint ? "tick and paint" : "tick");
}
BENCHMARK(live_tick_8_signals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Zoom steps of the wheel from the whole trace down to one millisecond, then back out: each frame's cost.
void zoom_in_and_out(benchmark::State& state)
{
    Plot plot(4);
    plot.feed.append(frames_for(4, 1'000'000), 4000);
    plot.view.signals_changed();
    std::vector<tvr::PlotRange> steps;
    tvr::PlotRange r{0, 1000};
    while (r.width() > 1e-3) {
        steps.push_back(r);
        r = tvr::zoom_at(r, 500.0005, 0.85);
    }
    const std::vector<tvr::PlotRange> inward = steps;
    steps.insert(steps.end(), inward.rbegin(), inward.rend());
    std::size_t k = 0;
    for (auto _ : state) {
        plot.view.set_time_range(steps[k++ % steps.size()]);
        plot.paint();
    }
}
BENCHMARK(zoom_in_and_out)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
