// Decoding legacy 16-byte records.
#include "core/legacy.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void decode_block(benchmark::State& state)
{
    const auto records = static_cast<unsigned>(state.range(0));
    std::vector<std::uint8_t> block(records * tvr::legacy_record_size);
    for (unsigned r = 0; r < records; ++r) {
        std::uint8_t* p = &block[r * tvr::legacy_record_size];
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = 0x01;
        p[2] = r % 3 == 2 ? 9 : r % 2;
        p[3] = static_cast<std::uint8_t>(r % 9);
        p[4] = static_cast<std::uint8_t>(r);
        for (unsigned i = 8; i < 16; ++i) {
            p[i] = static_cast<std::uint8_t>(r + i);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tvr::decode(block.data(), static_cast<std::uint32_t>(block.size())));
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * block.size());
}
// 64 records is one full legacy read (1024 bytes).
BENCHMARK(decode_block)->Arg(1)->Arg(64)->Arg(4096);

} // namespace
