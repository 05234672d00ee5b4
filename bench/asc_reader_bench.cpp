// ASC reading throughput in lines per second: recorded classic frames, CAN FD 64-byte frames, and a
// whole file from disk the way the window opens it.
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int lines = 1'000'000;

std::string classic_trace()
{
    std::string text = "base hex timestamps absolute\r\nno internal events logged\r\n";
    char line[128];
    for (int n = 0; n < lines; ++n) {
        int length = std::snprintf(line, sizeof line, "%.6f %d %X Rx d 8 %02X 17 2E 45 5C 73 8A A1\r\n",
                                   n / 120.0, n / 12 % 2 + 1, 0x600 + n % 12, n & 0xFF);
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

std::string fd_trace()
{
    std::string text = "base hex timestamps absolute\r\nno internal events logged\r\n";
    std::string bytes;
    for (int i = 0; i < 64; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, " %02X", i);
        bytes += b;
    }
    char head[64];
    for (int n = 0; n < lines / 4; ++n) {
        int length = std::snprintf(head, sizeof head, "%.6f CANFD 1 Rx 1A0 1 0 F 64", n / 1000.0);
        text.append(head, static_cast<std::size_t>(length));
        text += bytes;
        text += " 0 0 3000 0 0 0 0 0\r\n";
    }
    return text;
}

void BM_ReadClassic(benchmark::State& state)
{
    static const std::string text = classic_trace();
    for (auto _ : state) {
        tvr::Trace trace = tvr::read_trace_bytes(tvr::asc_format(), text);
        benchmark::DoNotOptimize(trace.frames.data());
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadClassic)->Unit(benchmark::kMillisecond);

void BM_ReadFd64(benchmark::State& state)
{
    static const std::string text = fd_trace();
    for (auto _ : state) {
        tvr::Trace trace = tvr::read_trace_bytes(tvr::asc_format(), text);
        benchmark::DoNotOptimize(trace.frames.data());
    }
    state.SetItemsProcessed(state.iterations() * (lines / 4));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadFd64)->Unit(benchmark::kMillisecond);

// Opening a 1,000,000-frame file from disk, as "Open trace..." does.
void BM_OpenFile(benchmark::State& state)
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / "asc_reader_bench.asc";
    std::ofstream(path, std::ios::binary) << classic_trace();
    for (auto _ : state) {
        tvr::Trace trace = tvr::read_trace(path);
        benchmark::DoNotOptimize(trace.frames.data());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

} // namespace
