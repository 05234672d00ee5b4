// Lines per second of the trace line builders.
#include "core/formats/asc/asc_lines.h"
#include "core/formats/lin_csv/lin_csv_lines.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

tvr::Frame sample(std::uint16_t flags, std::uint8_t length)
{
    tvr::Frame f{};
    f.id = (flags & tvr::LIN) ? 0x3C : 0x18FEF100;
    f.flags = static_cast<std::uint16_t>(flags | ((flags & tvr::LIN) ? 0 : tvr::Extended));
    f.length = length;
    for (int i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(i * 37);
    f.pid = 0x3C;
    f.checksum = 0x7D;
    f.checksum_type = 2;
    return f;
}

// tvr::asc as the export calls it: one new string per line.
void line(benchmark::State& state, std::uint16_t flags, std::uint8_t length)
{
    tvr::Frame f = sample(flags, length);
    std::uint64_t time = 12345678;
    for (auto _ : state) {
        f.time = time += 7;
        benchmark::DoNotOptimize(tvr::asc(f, 4000));
    }
    state.SetItemsProcessed(state.iterations());
}

// append_asc into a reused buffer, as the recorder does.
void append_line(benchmark::State& state, std::uint16_t flags, std::uint8_t length)
{
    tvr::Frame f = sample(flags, length);
    std::uint64_t time = 12345678;
    std::string out;
    out.reserve(1 << 20);
    for (auto _ : state) {
        f.time = time += 7;
        out.clear();
        tvr::append_asc(out, f, 4000);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void lin_row(benchmark::State& state)
{
    tvr::Frame f = sample(tvr::LIN, 8);
    std::uint64_t time = 12345678;
    for (auto _ : state) {
        f.time = time += 7;
        benchmark::DoNotOptimize(tvr::lin_csv(f, 4000));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(line, classic_8, 0, 8);
BENCHMARK_CAPTURE(line, canfd_64, tvr::FD | tvr::BRS, 64);
BENCHMARK_CAPTURE(line, lin_8, tvr::LIN, 8);
BENCHMARK_CAPTURE(append_line, classic_8, 0, 8);
BENCHMARK_CAPTURE(append_line, canfd_64, tvr::FD | tvr::BRS, 64);
BENCHMARK_CAPTURE(append_line, lin_8, tvr::LIN, 8);
BENCHMARK(lin_row);

} // namespace
