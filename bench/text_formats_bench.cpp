// candump log and TRC through their registry modules: a 1,000,000-line file on disk read into a
// counting sink in 1 MiB blocks (as tracelet-convert streams it), and 1,000,000 frames through the
// writer into an output that counts the bytes. Classic 8-byte frames on two buses, the traffic of a
// typical bench capture.
#include "cli/convert/convert_run.h"
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int lines = 1'000'000;

tvr::Frame traffic(int n)
{
    tvr::Frame f{};
    f.id = 0x600u + static_cast<unsigned>(n % 12);
    f.bus = static_cast<std::uint8_t>(n / 12 % 2);
    f.length = 8;
    for (unsigned i = 0; i < 8; ++i)
        f.data[i] = static_cast<std::uint8_t>(n + 23 * i);
    f.time = static_cast<std::uint64_t>(n) * 833; // 1.2 kHz in microseconds
    return f;
}

class CountingSink final : public tvr::TraceSink {
public:
    bool frame(const tvr::Frame& f) override
    {
        ++frames;
        sum += f.data[1];
        return true;
    }
    void marker(const tvr::MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
    std::uint64_t frames = 0;
    std::uint64_t sum = 0;
};

// Bytes go nowhere; the writer's own work is what is measured.
class NullOutput final : public tvr::TraceOutput {
public:
    void write(std::string_view bytes) override { size_ += bytes.size(); }
    std::uint64_t size() const override { return size_; }
    void flush() override {}
    void close() override {}

private:
    std::uint64_t size_ = 0;
};

tvr::WriterSettings settings()
{
    tvr::WriterSettings s;
    s.tick_hz = 1'000'000;
    s.start_unix_ns = 1'766'400'000'000'000'000;
    return s;
}

std::filesystem::path bench_file(const tvr::TraceFormat& format)
{
    std::filesystem::path path = std::filesystem::path(TVR_BENCH_DIR) /
                                 ("text_formats_bench" + std::string(format.extensions.front()));
    if (!std::filesystem::exists(path)) {
        tvr::MemoryOutput out;
        auto writer = format.make_writer(out, settings());
        writer->begin();
        for (int n = 0; n < lines; ++n)
            writer->frame(traffic(n));
        writer->finish();
        std::ofstream(path, std::ios::binary) << out.bytes();
    }
    return path;
}

void read_file(benchmark::State& state, const tvr::TraceFormat& format)
{
    const std::filesystem::path path = bench_file(format);
    std::string block(1 << 20, '\0');
    for (auto _ : state) {
        CountingSink sink;
        auto reader = format.make_reader(sink);
        std::FILE* f = std::fopen(path.string().c_str(), "rb");
        reader->begin_file();
        while (std::size_t n = std::fread(block.data(), 1, block.size(), f))
            reader->feed(std::string_view(block.data(), n));
        reader->end_file();
        std::fclose(f);
        if (sink.frames != lines)
            state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void write_frames(benchmark::State& state, const tvr::TraceFormat& format)
{
    std::vector<tvr::Frame> frames;
    for (int n = 0; n < 4096; ++n)
        frames.push_back(traffic(n));
    for (auto _ : state) {
        NullOutput out;
        auto writer = format.make_writer(out, settings());
        writer->begin();
        for (int n = 0; n < lines; ++n) {
            tvr::Frame f = frames[static_cast<std::size_t>(n) & 4095];
            f.time = static_cast<std::uint64_t>(n) * 833;
            writer->frame(f);
        }
        writer->finish();
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_CandumpReadFile(benchmark::State& state)
{
    read_file(state, tvr::candump_format());
}
BENCHMARK(BM_CandumpReadFile)->Unit(benchmark::kMillisecond);

void BM_TrcReadFile(benchmark::State& state)
{
    read_file(state, tvr::trc_format());
}
BENCHMARK(BM_TrcReadFile)->Unit(benchmark::kMillisecond);

void BM_CandumpWrite(benchmark::State& state)
{
    write_frames(state, tvr::candump_format());
}
BENCHMARK(BM_CandumpWrite)->Unit(benchmark::kMillisecond);

void BM_TrcWrite(benchmark::State& state)
{
    write_frames(state, tvr::trc_format());
}
BENCHMARK(BM_TrcWrite)->Unit(benchmark::kMillisecond);

// tracelet-convert's whole job in-process: the 1,000,000-line file to another format on disk.
void convert_file(benchmark::State& state, const tvr::TraceFormat& from, const char* to)
{
    const std::filesystem::path in = bench_file(from);
    const std::filesystem::path out = std::filesystem::path(TVR_BENCH_DIR) / (std::string("converted") + to);
    std::FILE* null_out = std::tmpfile();
    for (auto _ : state) {
        if (tvr::convert_cli::convert_main({"--quiet", in.string(), out.string()}, stdin, null_out, stderr) !=
            0)
            state.SkipWithError("conversion failed");
    }
    std::fclose(null_out);
    std::filesystem::remove(out);
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_ConvertCandumpToAsc(benchmark::State& state)
{
    convert_file(state, tvr::candump_format(), ".asc");
}
BENCHMARK(BM_ConvertCandumpToAsc)->Unit(benchmark::kMillisecond);

void BM_ConvertTrcToCandump(benchmark::State& state)
{
    convert_file(state, tvr::trc_format(), ".log");
}
BENCHMARK(BM_ConvertTrcToCandump)->Unit(benchmark::kMillisecond);

} // namespace
