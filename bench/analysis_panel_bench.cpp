// The statistics panel's figures over a plotted series of 10 million points: the whole trace and a
// shown range of a tenth of it, read a chunk at a time from the plot's own storage.
#include "ui/analysis/series_stats.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace tvr;

const PlotSeries& series()
{
    static const PlotSeries s = [] {
        PlotSeries points(1'000'000); // microseconds
        for (std::uint64_t i = 0; i < 10'000'000; ++i)
            points.append(i * 100 + (i * 7919) % 50, 100 * std::sin(static_cast<double>(i) * 1e-4));
        return points;
    }();
    return s;
}

void BM_SeriesStats(benchmark::State& state)
{
    const PlotSeries& s = series();
    const TimeRange range = state.range(0) ? TimeRange{300.0, 400.0} : TimeRange{};
    for (auto _ : state)
        benchmark::DoNotOptimize(series_stats(s, range, 50));
    state.SetLabel(state.range(0) ? "a tenth" : "whole");
}
BENCHMARK(BM_SeriesStats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
