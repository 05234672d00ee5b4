// Cost of adding one frame to a message's statistics.
#include "core/frame_stats.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void observe_one_message(benchmark::State& state)
{
    tvr::FrameStats stats;
    tvr::Frame frame{};
    unsigned index = 0;
    for (auto _ : state) {
        frame.time += 400 + (index & 7); // slightly irregular, as on a real bus
        stats.observe(frame, index++);
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(observe_one_message);

// The engine's path: look the message up in the ordered map, then observe.
void observe_through_map(benchmark::State& state)
{
    const auto messages = static_cast<unsigned>(state.range(0));
    std::vector<tvr::Frame> frames(4096);
    for (unsigned i = 0; i < frames.size(); ++i) {
        frames[i].id = 0x100 + (i * 7919u) % messages;
        frames[i].bus = static_cast<std::uint8_t>(i % 2);
    }
    tvr::StatsMap stats;
    std::uint64_t time = 0;
    unsigned index = 0;
    for (auto _ : state) {
        tvr::Frame& f = frames[index % frames.size()];
        f.time = time += 10;
        stats[tvr::message_key(f)].observe(f, index++);
    }
    benchmark::DoNotOptimize(stats);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(observe_through_map)->Arg(16)->Arg(256);

void figures_for_painting(benchmark::State& state)
{
    tvr::FrameStats stats;
    tvr::Frame frame{};
    for (unsigned i = 0; i < 100; ++i) {
        frame.time += 400 + i % 13;
        stats.observe(frame, i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(stats.period(4000));
        benchmark::DoNotOptimize(stats.jitter(4000));
        benchmark::DoNotOptimize(stats.rate(frame.time, 4000));
        benchmark::DoNotOptimize(stats.stale(frame.time, 4000));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(figures_for_painting);

} // namespace
