// Recorder append throughput into real part files of 32 MB below the build directory.
#include "core/recording/recorder.h"

#include "discard_output.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void append(benchmark::State& state, std::uint16_t flags, std::uint8_t length)
{
    const fs::path dir = fs::path(TVR_BENCH_DIR) / ("recorder-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    tvr::Frame f{};
    f.id = 0x1A0;
    f.flags = flags;
    f.length = length;
    for (int i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(i * 37);
    std::uint64_t bytes = 0;
    {
        tvr::Recorder recorder(dir / "bench.asc", 4000, 33554432, 250000);
        for (auto _ : state) {
            f.time += 3;
            recorder.append(f);
        }
        recorder.close();
        for (const auto& entry : fs::directory_iterator(dir))
            bytes += entry.file_size();
    }
    fs::remove_all(dir);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

using tvr::bench::Discard; // the same without the operating system

void append_discarding(benchmark::State& state, std::uint16_t flags, std::uint8_t length)
{
    tvr::Frame f{};
    f.id = 0x1A0;
    f.flags = flags;
    f.length = length;
    tvr::Recorder recorder("bench.asc", 4000, 33554432, 250000,
                           [](const fs::path&) { return std::make_unique<Discard>(); });
    for (auto _ : state) {
        f.time += 3;
        recorder.append(f);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(append_discarding, classic_8, 0, 8);
BENCHMARK_CAPTURE(append_discarding, canfd_64, tvr::FD | tvr::BRS, 64);
BENCHMARK_CAPTURE(append, classic_8, 0, 8)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(append, canfd_64, tvr::FD | tvr::BRS, 64)->MinTime(2.0)->UseRealTime();

} // namespace
