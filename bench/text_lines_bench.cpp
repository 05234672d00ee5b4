// Line grammar throughput of the candump log and TRC formats: lines parsed and written per second,
// classic 8-byte frames (the common traffic) and 64-byte CAN FD frames.
#include "core/formats/candump/candump_lines.h"
#include "core/formats/trc/trc_lines.h"
#include "core/formats/trc/trc_write.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int lines = 1'000'000;

tvr::Frame traffic(int n, bool fd)
{
    tvr::Frame f{};
    f.id = 0x600u + static_cast<unsigned>(n % 12);
    f.bus = static_cast<std::uint8_t>(n / 12 % 2);
    f.flags = fd ? static_cast<std::uint16_t>(tvr::FD | tvr::BRS) : 0;
    f.length = fd ? 64 : 8;
    for (unsigned i = 0; i < f.length; ++i)
        f.data[i] = static_cast<std::uint8_t>(n + 23 * i);
    return f;
}

const char* const names[] = {"can0", "can1", "can2"};

std::string candump_text(bool fd)
{
    std::string text;
    char line[tvr::candump_max_line];
    for (int n = 0; n < lines; ++n) {
        tvr::Frame f = traffic(n, fd);
        text.append(line, tvr::put_candump_line(line, 1'766'400'000'000'000'000ull + n * 833'000ull,
                                                names[f.bus], f));
    }
    return text;
}

std::string trc_text(bool fd)
{
    std::string text;
    char line[tvr::trc_max_line];
    for (int n = 0; n < lines; ++n)
        text.append(line, tvr::put_trc_frame(line, n + 1u, n * 833'000ull, traffic(n, fd)));
    return text;
}

template <typename Parse> void parse_all(benchmark::State& state, const std::string& text, Parse parse)
{
    std::uint64_t sum = 0;
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            sum += parse(std::string_view(p, static_cast<std::size_t>(nl - p)));
            p = nl + 1;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_CandumpParse(benchmark::State& state)
{
    static const std::string classic = candump_text(false), fd = candump_text(true);
    tvr::CandumpRecord r;
    parse_all(state, state.range(0) ? fd : classic, [&](std::string_view line) {
        return tvr::parse_candump_line(line, r) == tvr::CandumpLine::frame ? r.frame.data[1] : 0u;
    });
}
BENCHMARK(BM_CandumpParse)->Arg(0)->Arg(1)->ArgName("fd64")->Unit(benchmark::kMillisecond);

void BM_TrcParse(benchmark::State& state)
{
    static const std::string classic = trc_text(false), fd = trc_text(true);
    const tvr::TrcLayout layout = tvr::TrcLayout::of(tvr::TrcVersion::v2_1);
    tvr::TrcRecord r;
    parse_all(state, state.range(0) ? fd : classic, [&](std::string_view line) {
        return tvr::parse_trc_line(line, layout, r) == tvr::TrcLine::frame ? r.frame.data[1] : 0u;
    });
}
BENCHMARK(BM_TrcParse)->Arg(0)->Arg(1)->ArgName("fd64")->Unit(benchmark::kMillisecond);

template <typename Put> void write_all(benchmark::State& state, bool fd, Put put)
{
    std::vector<tvr::Frame> frames;
    for (int n = 0; n < 4096; ++n)
        frames.push_back(traffic(n, fd));
    std::string out(static_cast<std::size_t>(lines) * (fd ? 260 : 90), '\0');
    for (auto _ : state) {
        char* p = out.data();
        for (int n = 0; n < lines; ++n)
            p = put(p, n, frames[static_cast<std::size_t>(n) & 4095]);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_CandumpWrite(benchmark::State& state)
{
    write_all(state, state.range(0) != 0, [](char* p, int n, const tvr::Frame& f) {
        return tvr::put_candump_line(p, 1'766'400'000'000'000'000ull + n * 833'000ull, names[f.bus], f);
    });
}
BENCHMARK(BM_CandumpWrite)->Arg(0)->Arg(1)->ArgName("fd64")->Unit(benchmark::kMillisecond);

void BM_TrcWrite(benchmark::State& state)
{
    write_all(state, state.range(0) != 0, [](char* p, int n, const tvr::Frame& f) {
        return tvr::put_trc_frame(p, n + 1u, n * 833'000ull, f);
    });
}
BENCHMARK(BM_TrcWrite)->Arg(0)->Arg(1)->ArgName("fd64")->Unit(benchmark::kMillisecond);

} // namespace
