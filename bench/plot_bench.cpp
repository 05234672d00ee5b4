// Cost of the plot's data side: reducing a long series to the pixel columns of a redraw, and
// appending the points of a live tick.
#include "engine/plot_series.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

tvr::PlotSeries wave(std::size_t points)
{
    tvr::PlotSeries series;
    for (std::size_t i = 0; i < points; ++i)
        series.append(static_cast<double>(i) * 1e-3, std::sin(static_cast<double>(i) * 1e-3));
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
    double time = 0;
    for (auto _ : state) {
        for (int k = 0; k < 24; ++k) {
            time += 1e-3;
            for (tvr::PlotSeries& s : series)
                s.append(time, time);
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

} // namespace
