// BLF throughput in frames per second, on a real file on disk: writing at the default compression,
// reading it back streaming (as a conversion does) and into memory (as Open trace does).
#include "blf_traffic.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr std::uint32_t frames = 1'000'000;

const std::string& bench_file()
{
    static const std::string path = std::string(TVR_BENCH_DIR) + "/blf_bench.blf";
    return path;
}

void write_file(std::uint32_t count)
{
    tvr::bench::FileOutput out(bench_file());
    auto writer =
        tvr::blf_format().make_writer(out, {1'000'000, tvr::TraceRole::Export, 1'766'397'600'000'000'000});
    writer->begin();
    for (std::uint32_t n = 0; n < count; ++n)
        writer->frame(tvr::bench::traffic_frame(n));
    writer->finish();
    out.close();
}

void BM_BlfWrite(benchmark::State& state)
{
    // Frames made beforehand, so that the figure is the writer's.
    std::vector<tvr::Frame> all;
    for (std::uint32_t n = 0; n < frames; ++n)
        all.push_back(tvr::bench::traffic_frame(n));
    for (auto _ : state) {
        tvr::bench::FileOutput out(bench_file());
        auto writer = tvr::blf_format().make_writer(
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
BENCHMARK(BM_BlfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_BlfReadStreaming(benchmark::State& state)
{
    write_file(frames);
    for (auto _ : state) {
        CountingSink sink;
        auto reader = tvr::blf_format().make_reader(sink);
        reader->begin_file();
        tvr::feed_file(*reader, bench_file());
        reader->end_file();
        if (sink.frames != frames)
            state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_BlfReadStreaming)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlfOpenTrace(benchmark::State& state)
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
BENCHMARK(BM_BlfOpenTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
