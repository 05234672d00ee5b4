// The capture engine on the window thread: collecting, the tick with a full retained list, export,
// and the memory the retained frames take.
#include "engine/engine.h"

#include "bench/null_window.h"
#include "engine/message_positions.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

using namespace tvr;

using bench::NullWindow;

// 2,000 distinct messages over 3 buses, classic 8-byte frames, 4 ticks apart.
Frame traffic(std::uint32_t n)
{
    Frame frame{};
    frame.id = 0x100 + n % 2000 / 3;
    frame.bus = static_cast<std::uint8_t>(n % 2000 % 3);
    frame.length = 8;
    frame.raw_tick = n * 4;
    for (unsigned k = 0; k < 8; ++k)
        frame.data[k] = static_cast<std::uint8_t>(n + k);
    return frame;
}

struct Bench {
    NullWindow window;
    Engine engine{window.parts()};
    std::uint32_t next = 0;
    std::vector<Frame> batch;

    // The window's reader of where each message's frames are (the scroll log's figures at a frame).
    std::unique_ptr<MessagePositions> positions;

    explicit Bench(bool scroll, bool with_positions = false)
    {
        window.scroll = scroll;
        if (with_positions)
            positions = std::make_unique<MessagePositions>(engine.store());
    }

    void queue(std::uint32_t count)
    {
        batch.clear();
        for (std::uint32_t i = 0; i < count; ++i)
            batch.push_back(traffic(next++));
        engine.capture().hand_over().queue(batch);
    }

    // Retains `count` frames in device-sized batches, as a capture would.
    void fill(std::uint32_t count)
    {
        while (engine.store().size() < count) {
            queue(std::min<std::uint32_t>(4096, count - static_cast<std::uint32_t>(engine.store().size())));
            engine.collect();
        }
    }
};

// Frames per second moved from the hand-over into the store, its statistics and the frame list, with
// the retained lists growing as they do in a capture (a fresh engine whenever the memory limit is
// near). The third argument adds the window's message positions.
void collect_throughput(benchmark::State& state)
{
    const bool scroll = state.range(0) != 0;
    const auto batch = static_cast<std::uint32_t>(state.range(1));
    const bool positions = state.range(2) != 0;
    auto bench = std::make_unique<Bench>(scroll, positions);
    for (auto _ : state) {
        state.PauseTiming();
        if (bench->engine.store().size() + batch > memory_frame_limit) {
            const std::uint32_t next = bench->next;
            bench.reset();
            bench = std::make_unique<Bench>(scroll, positions);
            bench->next = next;
        }
        bench->queue(batch);
        state.ResumeTiming();
        bench->engine.collect();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * batch);
    state.SetLabel(std::string(scroll ? "scroll log" : "latest per message") + ", memory growing" +
                   (positions ? ", message positions" : ""));
}
BENCHMARK(collect_throughput)
    ->ArgsProduct({{1, 0}, {24, 4096, 65536}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One tick of a device capture (a batch of 24 frames arrives) with about a million frames retained.
void tick_with_million(benchmark::State& state)
{
    const bool scroll = state.range(0) != 0;
    constexpr std::uint32_t start = 950'000;
    auto bench = std::make_unique<Bench>(scroll);
    bench->fill(start);
    bench->engine.capture().begin_fed_capture();
    for (auto _ : state) {
        if (bench->engine.store().size() + 24 > memory_frame_limit) {
            state.PauseTiming();
            bench = std::make_unique<Bench>(scroll);
            bench->fill(start);
            bench->engine.capture().begin_fed_capture();
            state.ResumeTiming();
        }
        bench->queue(24);
        bench->engine.tick();
    }
    state.counters["rows"] = static_cast<double>(bench->engine.row_count());
    state.SetLabel(scroll ? "scroll log" : "latest per message");
}
BENCHMARK(tick_with_million)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// What refreshing costs when the rows are rebuilt from scratch (a filter change, a mode switch).
void refresh_rebuild_million(benchmark::State& state)
{
    Bench bench(true);
    bench.fill(1'000'000);
    for (auto _ : state)
        bench.engine.refresh(true);
    state.counters["rows"] = static_cast<double>(bench.engine.row_count());
}
BENCHMARK(refresh_rebuild_million)->Unit(benchmark::kMillisecond);

// Retained bytes per frame (frames, shown indices and rows, with the unused room of their last
// blocks) at 1,000,000 frames.
void retained_memory(benchmark::State& state)
{
    Bench bench(true);
    for (auto _ : state) {
        bench.fill(1'000'000);
        benchmark::DoNotOptimize(&bench.engine.store().back());
    }
    const Engine& e = bench.engine;
    const double bytes = static_cast<double>(
        e.store().reserved_bytes() + e.list().visible().reserved_bytes() + e.list().rows().reserved_bytes());
    state.counters["bytes_per_frame"] = bytes / static_cast<double>(e.store().size());
    state.counters["stats_entries"] = static_cast<double>(e.store().stats().size());
}
BENCHMARK(retained_memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Export of 1,000,000 retained classic frames to an ASC file in the working directory.
void export_million_asc(benchmark::State& state)
{
    Bench bench(false);
    bench.fill(1'000'000);
    const std::filesystem::path path = std::filesystem::current_path() / "engine_bench_export.asc";
    for (auto _ : state)
        bench.engine.export_to(path);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1'000'000);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(export_million_asc)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
