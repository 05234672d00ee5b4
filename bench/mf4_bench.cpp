// MF4 throughput in frames per second on a real file of 1 M frames on disk: writing with DZ
// compression, reading it back streaming (as a conversion does) and into memory (as Open trace
// does). The streaming reading also reports the most heap it held at once, which the data block
// size bounds, not the file.
#include "blf_traffic.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

// The replacement below pairs its own new with its own delete; GCC cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Heap in use and its peak, counted by the global operator new of this program.
std::atomic<std::int64_t> heap_now{0};
std::atomic<std::int64_t> heap_peak{0};

} // namespace

void* operator new(std::size_t size)
{
    auto* p = static_cast<std::size_t*>(std::malloc(size + 16));
    if (!p)
        throw std::bad_alloc();
    *p = size;
    const std::int64_t now = heap_now += static_cast<std::int64_t>(size);
    std::int64_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(p) + 16;
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    auto* base = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - 16);
    heap_now -= static_cast<std::int64_t>(*base);
    std::free(base);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr std::uint32_t frames = 1'000'000;

const std::string& bench_file()
{
    static const std::string path = std::string(TVR_BENCH_DIR) + "/mf4_bench.mf4";
    return path;
}

void write_file(std::uint32_t count)
{
    tvr::bench::FileOutput out(bench_file());
    auto writer =
        tvr::mf4_format().make_writer(out, {1'000'000, tvr::TraceRole::Export, 1'766'397'600'000'000'000});
    writer->begin();
    for (std::uint32_t n = 0; n < count; ++n)
        writer->frame(tvr::bench::traffic_frame(n));
    writer->finish();
    out.close();
}

void BM_Mf4Write(benchmark::State& state)
{
    // Frames made beforehand, so that the figure is the writer's.
    std::vector<tvr::Frame> all;
    for (std::uint32_t n = 0; n < frames; ++n)
        all.push_back(tvr::bench::traffic_frame(n));
    for (auto _ : state) {
        tvr::bench::FileOutput out(bench_file());
        auto writer = tvr::mf4_format().make_writer(
            out, {1'000'000, tvr::TraceRole::Export, 1'766'397'600'000'000'000});
        writer->begin();
        for (const tvr::Frame& f : all)
            writer->frame(f);
        writer->finish();
        out.close();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["bytes_per_frame"] =
        static_cast<double>(std::filesystem::file_size(bench_file())) / frames;
}
BENCHMARK(BM_Mf4Write)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts what it is handed, as a conversion's writer would take it.
struct CountingSink final : tvr::TraceSink {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    bool frame(const tvr::Frame& f) override
    {
        ++frames;
        bytes += f.length;
        return true;
    }
    void marker(const tvr::MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
};

// The file's size in frames is the argument: the peak heap stays the same for four times the file.
void BM_Mf4ReadStreaming(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    write_file(frames);
    std::int64_t held = 0;
    for (auto _ : state) {
        const std::int64_t before = heap_now.load();
        heap_peak = before;
        CountingSink sink;
        auto reader = tvr::mf4_format().make_reader(sink);
        reader->begin_file();
        tvr::feed_file(*reader, bench_file());
        reader->end_file();
        if (sink.frames != frames)
            state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(sink.bytes);
        held = std::max(held, heap_peak.load() - before);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(bench_file())) / (1 << 20);
    state.counters["peak_heap_MiB"] = static_cast<double>(held) / (1 << 20);
}
BENCHMARK(BM_Mf4ReadStreaming)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mf4OpenTrace(benchmark::State& state)
{
    write_file(frames);
    for (auto _ : state) {
        tvr::Trace trace = tvr::read_trace(bench_file());
        if (trace.frames.size() != frames)
            state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(trace.frames.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_Mf4OpenTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
