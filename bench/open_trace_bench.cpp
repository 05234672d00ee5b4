// "Open trace..." of a 1,000,000-frame ASC file, end to end: reading, statistics and list rows.
#include "cli/headless_window.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// The open runs in a new process of its own (this program started again): what ran before it here
// (the other benchmark's capture, memory the allocator kept) is neither counted nor reused.
constexpr const char* child_variable = "TVR_OPEN_TRACE_PEAK_OF";

// In the new process: opens the trace named by the variable and prints "before peak kept" in KiB.
const bool measured_in_child = [] {
    const char* trace = std::getenv(child_variable);
    if (!trace)
        return false;
    const std::size_t before = status_kib("VmRSS");
    cli::Options options;
    cli::HeadlessWindow window(options, [](const Message&) {});
    auto engine = std::make_unique<Engine>(window.parts());
    engine->open_trace(trace);
    std::printf("%zu %zu %zu\n", before, status_kib("VmHWM"), status_kib("VmRSS"));
    std::fflush(stdout);
    std::_Exit(0);
}();

void BM_OpenTracePeakMemory(benchmark::State& state)
{
    static const std::filesystem::path path = write_trace();
    for (auto _ : state) {
        int results[2];
        if (::pipe(results) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(results[1], STDOUT_FILENO);
            ::close(results[0]);
            ::close(results[1]);
            ::setenv(child_variable, path.c_str(), 1);
            ::execl("/proc/self/exe", "open_trace_bench", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(results[1]);
        char text[128] = {};
        const ssize_t n = child > 0 ? ::read(results[0], text, sizeof text - 1) : -1;
        ::close(results[0]);
        int status = 0;
        if (child > 0)
            ::waitpid(child, &status, 0);
        std::size_t before = 0, peak = 0, kept = 0;
        if (n <= 0 || std::sscanf(text, "%zu %zu %zu", &before, &peak, &kept) != 3 || peak == 0) {
            state.SkipWithError("no figures from the measuring process (/proc/self/status)");
            return;
        }
        state.counters["peak_mib"] = static_cast<double>(peak - before) / 1024.0;
        state.counters["kept_mib"] = static_cast<double>(kept - before) / 1024.0;
    }
}
BENCHMARK(BM_OpenTracePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
