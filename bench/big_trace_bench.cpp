// Traces of 10 M and 100 M frames read through the index, on the generated files of big_trace_files
// (page cache warm: run it twice or cat the files first), beside the physical limits measured in the
// same run (`cat FILE > /dev/null`, `wc -l FILE`) and beside today's whole reading (up to 1 M frames).
// Times of single operations are given as counters: median and worst of many in one run.
#include "big_traces.h"
#include "core/filtered_frames.h"
#include "core/formats/index/indexed_trace.h"
#include "core/formats/trace.h"
#include "core/frame_search.h"
#include "core/signal_extremes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace tvr;
using Clock = std::chrono::steady_clock;

// Returns a figure of this process in KiB from Linux's status file, or 0 when the file or the
// field is not there. The colon keeps a name from matching a longer one, and stoull skips the
// blanks and stops at the unit: "VmRSS:   2048 kB" gives 2048.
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

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ms comes by value, so sorting leaves the caller's order alone, and must not be empty. An even
// count gives the upper of the two middle values: for 300 times, index 150, the 151st smallest.
void median_and_worst(benchmark::State& state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}

std::uint64_t file_bytes(const std::filesystem::path& path)
{
    return std::filesystem::file_size(path);
}

// One indexed trace per file, kept open between the benchmarks that read it.
IndexedTrace& opened(const std::filesystem::path& path)
{
    static std::map<std::filesystem::path, std::unique_ptr<IndexedTrace>> traces;
    auto& trace = traces[path];
    if (!trace) {
        trace = std::make_unique<IndexedTrace>(*format_for_path(path), std::vector{path});
        // Benchmarks call this before their timed loop, so the wait is not measured and size() is
        // final when they draw positions from it.
        trace->wait();
    }
    return *trace;
}

// The command runs in a child process, whose work does not show in this process's CPU time; the
// registration therefore asks for real time. Starting the shell is part of the figure.
void shell(benchmark::State& state, const std::string& command, const std::filesystem::path& path)
{
    for (auto _ : state)
        if (std::system((command + " '" + path.string() + "' > /dev/null").c_str()) != 0)
            state.SkipWithError("command failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes(path)));
}

void first_rows(benchmark::State& state, const std::filesystem::path& path)
{
    std::vector<Frame> rows(60);
    for (auto _ : state) {
        // Held by pointer so that reset() below can destroy it while the timer is paused.
        auto trace = std::make_unique<IndexedTrace>(*format_for_path(path), std::vector{path});
        // Indexing goes on in the background while this polls, so the figure can be about one
        // sleep too long. The file must hold at least 60 frames for the wait to end.
        while (trace->size() < rows.size())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        benchmark::DoNotOptimize(trace->read(0, rows));
        state.PauseTiming(); // stopping the rest of the indexing is not part of it
        trace.reset();
        state.ResumeTiming();
    }
}

// Builds a fresh index each time instead of using opened(), since the building is what is
// measured; destroying it at the end of the iteration counts too.
void whole_index(benchmark::State& state, const std::filesystem::path& path)
{
    std::uint64_t frames = 0;
    for (auto _ : state) {
        IndexedTrace trace(*format_for_path(path), {path});
        trace.wait();
        frames = trace.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes(path)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}

// Times reads of 60 rows at random positions. The fixed seed draws the same positions on every run
// over the same file.
void scroll(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    std::mt19937_64 random(1);
    std::vector<Frame> rows(60);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            // The bound keeps all 60 rows inside the trace: with 10,000,000 frames the highest
            // start is 9,999,939. size() must be above 60, since at 60 the divisor is zero.
            benchmark::DoNotOptimize(trace.read(random() % (trace.size() - rows.size()), rows));
            ms.push_back(ms_since(start));
        }
    }
    median_and_worst(state, ms);
}

void go_to_time(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    std::mt19937_64 random(2);
    std::vector<Frame> rows(60);
    const std::uint64_t end = trace.at(trace.size() - 1).time;
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            // Lookup by time and reading are timed together, as a jump needs both. The drawn time
            // is below the last frame's, and near the end fewer than 60 rows may be left.
            const std::uint64_t at = trace.position_at_time(random() % end);
            benchmark::DoNotOptimize(trace.read(at, rows));
            ms.push_back(ms_since(start));
        }
    }
    median_and_worst(state, ms);
}

void find_ahead(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    // The key test lets the scan pass over blocks that lack the identifier; the mask keeps the
    // lower 29 bits, so whatever the key carries above them does not count.
    const KeyTest lone = [](MessageKey key) { return (key.second & 0x1FFFFFFF) == bench::lone_id; };
    for (auto _ : state) {
        const auto found = trace.scan(0, trace.size(), true, &lone,
                                      [](std::uint64_t, const Frame& f) { return f.id != bench::lone_id; });
        if (!found)
            state.SkipWithError("not found");
    }
}

// Find by data bytes: no block can be passed over, every frame up to the match is looked at.
void find_data_ahead(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    // The frame at nine tenths, 9,000,000 of 10,000,000, lends its first four bytes as the
    // pattern. It must have at least four bytes, and no earlier frame may share them, or the
    // position check in the loop reports an error.
    const Frame lone = trace.at(trace.size() / 10 * 9);
    const auto match = [lone](const Frame& f) {
        return f.length >= 4 && std::memcmp(f.data, lone.data, 4) == 0;
    };
    for (auto _ : state) {
        const auto found = find_frame(trace, 0, trace.size(), true, nullptr, match);
        if (!found || *found != trace.size() / 10 * 9)
            state.SkipWithError("not found where it is");
    }
}

// The same with the count of frames looked at that the window's progress bar shows.
void find_data_ahead_counted(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    const Frame lone = trace.at(trace.size() / 10 * 9);
    const auto match = [lone](const Frame& f) {
        return f.length >= 4 && std::memcmp(f.data, lone.data, 4) == 0;
    };
    for (auto _ : state) {
        // Made anew for each search, so the counter reported is that of one search and not a sum.
        std::atomic<std::uint64_t> looked_at{0};
        const auto found = find_frame(trace, 0, trace.size(), true, nullptr, match, nullptr, &looked_at);
        if (!found || *found != trace.size() / 10 * 9)
            state.SkipWithError("not found where it is");
        state.counters["looked_at"] = static_cast<double>(looked_at.load());
    }
}

void filter(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    const KeyTest bus1 = [](MessageKey key) { return key.first == 1; };
    std::uint64_t rows = 0;
    for (auto _ : state) {
        FilteredFrames view(trace, bus1, nullptr, trace.size());
        rows = view.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Scrolling a filtered view of one message in 300 (60 rows span some 18,000 frames, five blocks):
// a random row drawn, then drawn again as a repaint does.
void filtered_scroll(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    FilteredFrames view(
        trace, [](MessageKey key) { return key.second == 0x101; }, nullptr, trace.size());
    std::mt19937_64 random(5);
    std::vector<Frame> rows(60);
    std::vector<double> first_ms;
    std::vector<double> again_ms;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t at = random() % (view.size() - rows.size());
            auto start = Clock::now();
            benchmark::DoNotOptimize(view.read(at, rows));
            first_ms.push_back(ms_since(start));
            // The same position at once again: the gap between the two medians shows what the
            // first read saves the second.
            start = Clock::now();
            benchmark::DoNotOptimize(view.read(at, rows));
            again_ms.push_back(ms_since(start));
        }
    }
    median_and_worst(state, first_ms);
    std::sort(again_ms.begin(), again_ms.end());
    state.counters["again_median_ms"] = again_ms[again_ms.size() / 2];
    state.counters["again_worst_ms"] = again_ms.back();
}

// Reads bytes 0 and 1 as a little-endian 16-bit number: 0x34, 0x12 gives 52 + 256 * 18 = 4660. It
// returns a value for each frame, never an empty optional.
SignalValue first_word()
{
    return [](const Frame& f) -> std::optional<double> { return f.data[0] + 256.0 * f.data[1]; };
}

void first_plot(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    const KeyTest one = [](MessageKey key) { return key.second == 0x101; };
    for (auto _ : state)
        benchmark::DoNotOptimize(signal_extremes(trace, one, first_word(), trace.size()));
}

// A zoom redrawn from the run extremes: 1,600 pixel columns of a random time window.
void zoom(benchmark::State& state, const std::filesystem::path& path)
{
    IndexedTrace& trace = opened(path);
    const KeyTest one = [](MessageKey key) { return key.second == 0x101; };
    // Worked out once, outside the timing: each zoom then uses the runs alone and does not go back
    // to the trace.
    const std::vector<RunExtremes> runs = signal_extremes(trace, one, first_word(), trace.size());
    std::mt19937_64 random(3);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            const std::size_t a = random() % runs.size();
            // At least one run and never past the end: with 1,000 runs, a = 990 and a draw of 500,
            // b is min(1000, 1491) = 1000.
            const std::size_t b = std::min(runs.size(), a + 1 + random() % runs.size());
            // Minimum and maximum start the wrong way round, so the first run to fall in a column
            // replaces both; an untouched column stays recognisable as empty.
            std::vector<std::pair<double, double>> columns(1600, {1e300, -1e300});
            const double t0 = static_cast<double>(runs[a].first_time);
            // The 1 keeps the divisor above zero when the window holds a single time. With times
            // 1000 to 1999 the span is 1000, and a run starting at 1500 falls in column 799 (0.5 *
            // 1599 = 799.5).
            const double span = static_cast<double>(runs[b - 1].last_time) - t0 + 1;
            for (std::size_t r = a; r < b; ++r) {
                if (runs[r].count == 0)
                    continue;
                auto& c = columns[static_cast<std::size_t>((runs[r].first_time - t0) / span * 1599)];
                c.first = std::min(c.first, runs[r].minimum);
                c.second = std::max(c.second, runs[r].maximum);
            }
            benchmark::DoNotOptimize(columns.data());
            ms.push_back(ms_since(start));
        }
    }
    median_and_worst(state, ms);
}

// The whole window's work on one trace in a fresh state: index, filter, plot; peak resident memory
// (also that of the index alone). Run it alone (--benchmark_filter=PeakMemory/FORMAT/SIZE): in a
// process that ran other work first, memory its heap kept hides part of the peak.
void peak_memory(benchmark::State& state, const std::filesystem::path& path)
{
    for (auto _ : state) {
        const std::size_t before = status_kib("VmRSS");
        // Writing 5 sets the peak figure VmHWM back to the present resident size. The temporary
        // stream closes at the end of the statement, so the reset is done before the trace is
        // opened.
        std::ofstream("/proc/self/clear_refs") << "5";
        IndexedTrace trace(*format_for_path(path), {path});
        trace.wait();
        state.counters["index_peak_mib"] = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
        // VmHWM is not reset again, so peak_mib below covers the index as well, and the view stays
        // alive so that its memory counts beside the plot's.
        FilteredFrames view(
            trace, [](MessageKey key) { return key.first == 1; }, nullptr, trace.size());
        benchmark::DoNotOptimize(signal_extremes(
            trace, [](MessageKey key) { return key.second == 0x101; }, first_word(), trace.size()));
        std::vector<Frame> rows(60);
        std::mt19937_64 random(4);
        for (int i = 0; i < 100; ++i)
            view.read(random() % (view.size() - rows.size()), rows);
        state.counters["peak_mib"] = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
    }
}

// Today's Open trace: the whole reading of the file's first 1 M frames into memory.
void whole_reading(benchmark::State& state, const std::filesystem::path& path)
{
    for (auto _ : state) {
        const std::size_t before = status_kib("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        const Trace trace = read_trace(path, trace_frame_limit);
        benchmark::DoNotOptimize(trace.frames.data());
        state.counters["peak_mib"] = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
        state.counters["frames"] = static_cast<double>(trace.frames.size());
    }
}

// Initialising this constant runs the lambda before main(), which is how the benchmarks get
// registered. Traces that have not been generated are passed over silently.
const bool registered = [] {
    using Job = void (*)(benchmark::State&, const std::filesystem::path&);
    const std::pair<const char*, Job> jobs[] = {
        {"FirstRows", first_rows},
        {"Index", whole_index},
        {"Scroll", scroll},
        {"GoToTime", go_to_time},
        {"FindAhead", find_ahead},
        {"FindDataAhead", find_data_ahead},
        {"FindDataAheadCounted", find_data_ahead_counted},
        {"Filter", filter},
        {"FilteredScroll", filtered_scroll},
        {"FirstPlot", first_plot},
        {"Zoom", zoom},
        {"PeakMemory", peak_memory},
        {"TodayOpen1M", whole_reading},
    };
    for (const char* name : {"ASC", "candump", "TRC", "BLF"}) {
        // Each name in the list must be one format_named() knows, as the result is dereferenced
        // straight away.
        const TraceFormat& format = *format_named(name);
        for (std::uint64_t frames : {10'000'000ull, 100'000'000ull}) {
            const std::filesystem::path path = bench::big_trace_path(format, frames);
            if (!std::filesystem::exists(path))
                continue;
            const std::string tag = std::string(name) + "/" + std::to_string(frames / 1'000'000) + "M";
            benchmark::RegisterBenchmark(("Cat/" + tag).c_str(), shell, "cat", path)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("WcL/" + tag).c_str(), shell, "wc -l", path)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // Index and FirstRows run three times, the others once: those that time single
            // operations take their 200 or 300 samples inside one iteration.
            for (const auto& [job_name, job] : jobs)
                benchmark::RegisterBenchmark((std::string(job_name) + "/" + tag).c_str(), job, path)
                    ->Iterations(job == whole_index || job == first_rows ? 3 : 1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    }
    return true;
}();

} // namespace
