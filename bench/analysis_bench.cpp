// The analyses at the sizes they are asked for: statistics of 10 million signal points, the bus time
// of a frame, and the comparison of two traces of 10 million frames each, read frame by frame.
#include "analysis/bus_load.h"
#include "analysis/frame_bits.h"
#include "analysis/signal_stats.h"
#include "analysis/trace_compare.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tvr;

void BM_SignalStats(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> times(n), values(n);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i) * 0.001;
        values[i] = 100 * std::sin(static_cast<double>(i) * 1e-4) + noise(random);
    }
    for (auto _ : state) {
        const SignalSummary s = signal_stats(times, values, {}, 50);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_SignalStats)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// A mix as buses carry it: mostly classic frames of 8 bytes, some shorter, some extended, some FD.
std::vector<Frame> traffic(std::size_t n, bool fd)
{
    std::mt19937 random(2);
    std::vector<Frame> frames(n);
    for (Frame& f : frames) {
        f.flags = (random() % 4 == 0) ? Extended : 0;
        f.id = random() & ((f.flags & Extended) ? 0x1FFFFFFF : 0x7FF);
        f.length = random() % 3 == 0 ? static_cast<std::uint8_t>(random() % 9) : 8;
        if (fd) {
            f.flags |= FD | ((random() & 1) ? BRS : 0);
            static constexpr std::uint8_t lengths[] = {8, 12, 16, 32, 64};
            f.length = lengths[random() % 5];
        }
        for (unsigned i = 0; i < f.length; ++i)
            f.data[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
    }
    return frames;
}

void BM_FrameBits(benchmark::State& state)
{
    const std::vector<Frame> frames = traffic(4096, state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame_bits(frames[i]));
        i = (i + 1) & 4095;
    }
    state.SetLabel(state.range(0) ? "CAN FD" : "classic");
}
BENCHMARK(BM_FrameBits)->Arg(0)->Arg(1);

// The whole cost a frame adds to the bus load: its bits, its time on the bus and its bin.
void BM_BusLoadMeter(benchmark::State& state)
{
    const std::vector<Frame> frames = traffic(4096, false);
    BusLoadMeter meter;
    std::size_t i = 0;
    double t = 0;
    for (auto _ : state) {
        meter.add(frames[i], t);
        t += 0.0002;
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(meter.summary(0));
}
BENCHMARK(BM_BusLoadMeter);

// Frames made as they are read, so that two traces of 10 million frames cost no memory: 50
// messages at periods of 1 to 50 ms on two buses, with a counter and a slowly moving value.
class GeneratedTrace final : public FrameStream {
public:
    GeneratedTrace(std::size_t frames, unsigned seed) : frames_(frames), seed_(seed) {}
    std::uint32_t tick_hz() const override { return 1'000'000; }
    void read(FrameVisitor& visitor, const ReadProgress&) override
    {
        std::mt19937 random(seed_);
        Frame f{};
        f.length = 8;
        for (std::size_t i = 0; i < frames_; ++i) {
            const unsigned m = static_cast<unsigned>(i % 50);
            f.id = 0x100 + m;
            f.bus = static_cast<std::uint8_t>(m & 1);
            f.time = i * 20;
            f.data[0] = static_cast<std::uint8_t>(i / 50);
            f.data[1] = static_cast<std::uint8_t>((i >> 12) ^ (random() & 3));
            f.data[4] = static_cast<std::uint8_t>(m);
            if (!visitor.frame(f))
                return;
        }
    }

private:
    std::size_t frames_;
    unsigned seed_;
};

void BM_CompareTraces(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        GeneratedTrace a(n, 1), b(n, 2);
        const TraceProfile pa = profile_trace(a, {});
        const TraceProfile pb = profile_trace(b, {});
        benchmark::DoNotOptimize(compare_traces(pa, pb));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * n));
}
BENCHMARK(BM_CompareTraces)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

} // namespace
