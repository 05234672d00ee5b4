// Choosing the rows to show from a full retained list of one million frames.
#include "core/display.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned retained = 1'000'000;

struct Capture {
    std::vector<tvr::Frame> frames;
    tvr::StatsMap stats;

    Capture()
    {
        frames.resize(retained);
        for (unsigned i = 0; i < retained; ++i) {
            tvr::Frame& f = frames[i];
            f.id = 0x100 + (i * 7919u) % 300;
            f.bus = static_cast<std::uint8_t>(i % 3);
            if (i % 5 == 0) {
                f.flags = tvr::Extended;
            }
            f.time = i * 4ull;
            stats[tvr::message_key(f)].observe(f, i);
        }
    }
};

const Capture& capture()
{
    static const Capture c;
    return c;
}

tvr::Filter filter_for(int kind)
{
    tvr::Filter f;
    if (kind == 1) {
        f.include = tvr::patterns("1??, 2?0, 0x3FF");
        f.exclude = tvr::patterns("12?");
    }
    return f;
}

void scroll_log(benchmark::State& state)
{
    const Capture& c = capture();
    const tvr::Filter f = filter_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tvr::display_indices(c.frames, c.stats, f, true));
    }
    state.SetItemsProcessed(state.iterations() * retained);
}
BENCHMARK(scroll_log)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void latest_per_id(benchmark::State& state)
{
    const Capture& c = capture();
    const tvr::Filter f = filter_for(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tvr::display_indices(c.frames, c.stats, f, false));
    }
    state.counters["messages"] = static_cast<double>(c.stats.size());
}
BENCHMARK(latest_per_id)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
