// "Open trace..." of a 1,000,000-frame ASC file, end to end: reading, statistics and list rows.
#include "cli/headless_window.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace tvr;

constexpr int frames = 1'000'000;

// 2,000 messages over three buses, classic 8-byte frames, 4 ticks (1 ms) apart.
std::filesystem::path write_trace()
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / "open_trace_bench.asc";
    std::string text = "base hex timestamps absolute\r\nno internal events logged\r\n"
                       "// NELVAR_CAPTURE 1 0\r\n";
    char line[128];
    for (int n = 0; n < frames; ++n) {
        int length = std::snprintf(line, sizeof line, "%.6f %d %X Rx d 8 %02X 01 02 03 04 05 06 07\r\n",
                                   n / 1000.0, n % 2000 % 3 + 1, 0x100 + n % 2000 / 3, n & 0xFF);
        text.append(line, static_cast<std::size_t>(length));
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void BM_OpenTrace(benchmark::State& state)
{
    static const std::filesystem::path path = write_trace();
    cli::Options options;
    cli::HeadlessWindow window(options, [](const Message&) {});
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>(window.parts());
        engine->open_trace(path);
        benchmark::DoNotOptimize(engine->store().size());
        state.PauseTiming(); // freeing the capture is not part of opening it
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_OpenTrace)->Unit(benchmark::kMillisecond);

// Peak resident memory while opening the trace, above what the process held before (Linux: the
// kernel's high-water mark, reset just before the open).
std::size_t status_kib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(wanted.size())));
    return 0;
}

void BM_OpenTracePeakMemory(benchmark::State& state)
{
    static const std::filesystem::path path = write_trace();
    cli::Options options;
    cli::HeadlessWindow window(options, [](const Message&) {});
    for (auto _ : state) {
        const std::size_t before = status_kib("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        if (status_kib("VmHWM") == 0) {
            state.SkipWithError("no /proc/self/status");
            return;
        }
        auto engine = std::make_unique<Engine>(window.parts());
        engine->open_trace(path);
        const std::size_t peak = status_kib("VmHWM");
        const std::size_t kept = status_kib("VmRSS");
        state.counters["peak_mib"] = static_cast<double>(peak - before) / 1024.0;
        state.counters["kept_mib"] = static_cast<double>(kept - before) / 1024.0;
    }
}
BENCHMARK(BM_OpenTracePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
