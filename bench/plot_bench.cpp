// Cost of the plot's data side: reducing a long series to the pixel columns of a redraw, and
// appending the points of a live tick.
#include "engine/plot_series.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A point a millisecond, appended one by one as a capture would.
tvr::PlotSeries wave(std::size_t points)
{
    tvr::PlotSeries series(1000);
    for (std::size_t i = 0; i < points; ++i)
        series.append(i, std::sin(static_cast<double>(i) * 1e-3));
    return series;
}

// A full redraw: four signals of a million points each, all visible, at 1920 columns.
void reduce_whole_trace(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    const tvr::PlotSeries series[4] = {wave(points), wave(points), wave(points), wave(points)};
    const double end = static_cast<double>(points) * 1e-3;
    for (auto _ : state) {
        for (const tvr::PlotSeries& s : series)
            benchmark::DoNotOptimize(tvr::reduce(s, 0.0, end, 1920));
    }
    state.SetItemsProcessed(state.iterations() * 4 * static_cast<std::int64_t>(points));
    state.counters["bytes_per_point"] = static_cast<double>(series[0].bytes()) / static_cast<double>(points);
}
BENCHMARK(reduce_whole_trace)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Zoomed in to 1 ms of a 1000 s trace: the cost is the search, not the points.
void reduce_one_millisecond(benchmark::State& state)
{
    const tvr::PlotSeries series = wave(1'000'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(tvr::reduce(series, 500.0, 500.001, 1920));
}
BENCHMARK(reduce_one_millisecond)->Unit(benchmark::kMicrosecond);

// The points a live tick appends: 8 signals, 24 frames' worth each.
void append_tick(benchmark::State& state)
{
    tvr::PlotSeries series[8];
    for (tvr::PlotSeries& s : series)
        s.set_tick_hz(1000);
    std::uint64_t time = 0;
    for (auto _ : state) {
        for (int k = 0; k < 24; ++k) {
            ++time;
            for (tvr::PlotSeries& s : series)
                s.append(time, static_cast<double>(time));
        }
        if (series[0].size() > 4'000'000) {
            state.PauseTiming();
            for (tvr::PlotSeries& s : series)
                s.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 24 * 8);
}
BENCHMARK(append_tick)->Unit(benchmark::kMicrosecond);

// A slow signal in a nanosecond trace: a point every 5 s, each gap too wide for one chunk's tick
// offsets, and bursts of 100 points a minute apart. The memory a point takes when chunks end early.
void sparse_series(benchmark::State& state)
{
    const bool bursts = state.range(0) != 0;
    tvr::PlotSeries series(1'000'000'000);
    for (auto _ : state) {
        series.clear();
        std::uint64_t time = 0;
        for (int i = 0; i < 10'000; ++i) {
            time += bursts && i % 100 != 0 ? 1'000'000 : 5'000'000'000;
            series.append(time, i);
        }
        benchmark::DoNotOptimize(series.size());
    }
    state.counters["bytes_per_point"] =
        static_cast<double>(series.bytes()) / static_cast<double>(series.size());
    state.SetLabel(bursts ? "bursts of 100" : "a point every 5 s");
}
BENCHMARK(sparse_series)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
