// Find, go to time and next marker over a million-row list, each in its slowest case: the match is
// the last row (or absent), so every row is looked at.
#include "core/find.h"
#include "core/frame.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr std::size_t rows = 1'000'000;

const std::vector<tvr::Frame>& frames()
{
    static const std::vector<tvr::Frame> list = [] {
        std::vector<tvr::Frame> out(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            tvr::Frame& f = out[i];
            f.id = 0x600 + static_cast<std::uint32_t>(i % 12);
            f.length = 8;
            for (unsigned b = 0; b < 8; ++b)
                f.data[b] = static_cast<std::uint8_t>((i * 7 + b) & 0x7F); // never 0xEE
            f.time = i * 33;
        }
        out.back().id = 0x7FF;
        out.back().data[5] = 0xEE;
        out.back().data[6] = 0xEE;
        out.back().marker_bits = 1;
        return out;
    }();
    return list;
}

tvr::RowFrame row_frame()
{
    return [list = frames().data()](std::size_t row) { return &list[row]; };
}

void search(benchmark::State& state, tvr::FindBy by, const char* text)
{
    const tvr::FindQuery query = tvr::find_query(by, text);
    const auto at = row_frame();
    for (auto _ : state) {
        auto row = tvr::find_row(rows, 0, true, at, [&](const tvr::Frame& f) { return query.matches(f); });
        benchmark::DoNotOptimize(row);
    }
}

void BM_find_identifier_million_rows(benchmark::State& state)
{
    search(state, tvr::FindBy::identifier, "0x7FF");
}
BENCHMARK(BM_find_identifier_million_rows)->Unit(benchmark::kMillisecond);

void BM_find_data_bytes_million_rows(benchmark::State& state)
{
    search(state, tvr::FindBy::data_bytes, "EE ?E");
}
BENCHMARK(BM_find_data_bytes_million_rows)->Unit(benchmark::kMillisecond);

void BM_go_to_time_million_rows(benchmark::State& state)
{
    const auto at = row_frame();
    const std::uint64_t ticks = tvr::parse_time("4000.25", 4000);
    for (auto _ : state) {
        auto row = tvr::row_at_time(rows, ticks, true, at);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_go_to_time_million_rows)->Unit(benchmark::kMicrosecond);

// One row per message would never hold a million rows; this is the scan's bound.
void BM_go_to_time_unordered_million_rows(benchmark::State& state)
{
    const auto at = row_frame();
    for (auto _ : state) {
        auto row = tvr::row_at_time(rows, 16'000'000, false, at);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_go_to_time_unordered_million_rows)->Unit(benchmark::kMillisecond);

void BM_next_marker_million_rows(benchmark::State& state)
{
    const auto at = row_frame();
    for (auto _ : state) {
        auto row = tvr::marker_row(rows, 0, true, at);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_next_marker_million_rows)->Unit(benchmark::kMillisecond);

} // namespace
