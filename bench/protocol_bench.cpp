// Batch decoding speed: frames per second for full batches of each record layout.
#include "core/protocol.h"
#include "sim/encode.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tvr;

// As many frames of `length` bytes as fit in one 1024-byte batch.
std::vector<std::uint8_t> full_batch(std::uint16_t layout, std::uint8_t length, std::uint16_t flags)
{
    std::vector<Frame> frames;
    std::size_t size = batch_header_size;
    for (std::uint32_t n = 0;; ++n) {
        Frame f{};
        f.id = 0x100 + n % 0x600;
        f.flags = flags;
        f.length = length;
        f.raw_tick = n * 25;
        for (unsigned i = 0; i < length; ++i)
            f.data[i] = static_cast<std::uint8_t>(n + i);
        if (size + sim::record_size(f, layout) > batch_max_size)
            break;
        size += sim::record_size(f, layout);
        frames.push_back(f);
    }
    sim::BatchHeader header;
    header.layout = layout;
    return sim::encode_batch(header, frames);
}

void decode(benchmark::State& state, std::uint16_t layout, std::uint8_t length, std::uint16_t flags)
{
    const std::vector<std::uint8_t> bytes = full_batch(layout, length, flags);
    std::size_t frames = 0;
    for (auto _ : state) {
        CaptureBatch batch = capture_batch(bytes.data(), bytes.size());
        frames += batch.frames.size();
        benchmark::DoNotOptimize(batch.frames.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["frames_per_batch"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void compact_classic(benchmark::State& s)
{
    decode(s, layout_compact, 8, 0);
}
void fixed_classic(benchmark::State& s)
{
    decode(s, layout_fixed, 8, 0);
}
void compact_fd64(benchmark::State& s)
{
    decode(s, layout_compact, 64, FD | BRS);
}
void compact_empty_payload(benchmark::State& s)
{
    decode(s, layout_compact, 0, 0);
}

} // namespace

BENCHMARK(compact_classic);
BENCHMARK(fixed_classic);
BENCHMARK(compact_fd64);
BENCHMARK(compact_empty_payload);
