// The analyses at the sizes they are asked for: statistics of 10 million signal points, the bus time
// of a frame, and the comparison of two traces of 10 million frames each, read frame by frame.
#include "analysis/bus_load.h"
#include "analysis/frame_bits.h"
#include "analysis/signal_stats.h"
#include "analysis/trace_compare.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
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

// Traffic as a logger records it: periodic messages, each with its own identifier, form and length,
// in time order across four buses. CAN0 carries 40 classic base-identifier messages, CAN1 20 extended
// (J1939-like), CAN2 20 CAN FD messages of 8 to 64 bytes (most with the bit-rate switch) and 4 classic
// ones, LIN0 6 frames. Data: counters, slowly moving values and constant filler bytes.
struct TimedFrame {
    Frame frame;
    double time;
};

std::vector<TimedFrame> recorded_traffic(double seconds)
{
    struct Message {
        Frame shape;
        unsigned period_ms, phase_ms;
    };
    std::mt19937 random(4);
    std::vector<Message> messages;
    const auto add = [&](std::uint8_t bus, std::uint16_t flags, std::uint32_t id, std::uint8_t length,
                         unsigned period) {
        Message m{};
        m.shape.bus = bus;
        m.shape.flags = flags;
        m.shape.id = id;
        m.shape.length = length;
        m.period_ms = period;
        m.phase_ms = static_cast<unsigned>(random() % period);
        messages.push_back(m);
    };
    static constexpr unsigned periods[] = {10, 10, 20, 20, 50, 100, 100, 200, 500, 1000};
    for (unsigned i = 0; i < 40; ++i)
        add(0, 0, 0x100 + 7 * i, i % 6 == 5 ? static_cast<std::uint8_t>(2 + i % 6) : 8, periods[i % 10]);
    for (unsigned i = 0; i < 20; ++i)
        add(1, Extended, 0x18F00000u | (i << 8) | 0x21, 8, periods[(i * 3) % 10]);
    static constexpr std::uint8_t fd_lengths[] = {8, 12, 16, 32, 64, 16, 24, 8};
    for (unsigned i = 0; i < 20; ++i)
        add(2, static_cast<std::uint16_t>(FD | (i % 5 ? BRS : 0)), 0x200 + 3 * i, fd_lengths[i % 8],
            periods[(i * 7) % 10]);
    for (unsigned i = 0; i < 4; ++i)
        add(2, 0, 0x7A0 + i, 8, 100);
    for (unsigned i = 0; i < 6; ++i)
        add(0, LIN, 0x10 + i, static_cast<std::uint8_t>(2 + i), 50);
    std::vector<TimedFrame> out;
    std::vector<std::uint32_t> sent(messages.size());
    for (unsigned ms = 0; ms < seconds * 1000; ++ms)
        for (std::size_t k = 0; k < messages.size(); ++k) {
            const Message& m = messages[k];
            if (ms % m.period_ms != m.phase_ms)
                continue;
            Frame f = m.shape;
            const std::uint32_t n = sent[k]++;
            for (unsigned i = 0; i < f.length; ++i) {
                const unsigned kind = (i + k) % 4;
                f.data[i] = static_cast<std::uint8_t>(kind == 0   ? n & 0xFF
                                                      : kind == 1 ? (n / 16 + k) & 0xFF
                                                      : kind == 2 ? 0x00
                                                                  : random() & 0xFF);
            }
            out.push_back({f, ms * 1e-3 + k * 1e-6});
        }
    return out;
}

void BM_BusLoadMeterRecorded(benchmark::State& state)
{
    const std::vector<TimedFrame> frames = recorded_traffic(2.0);
    BusLoadMeter meter;
    std::size_t i = 0;
    double offset = 0;
    for (auto _ : state) {
        meter.add(frames[i].frame, frames[i].time + offset);
        if (++i == frames.size()) {
            i = 0;
            offset += 2.0;
        }
    }
    benchmark::DoNotOptimize(meter.summary(0));
    std::size_t fd = 0, lin = 0;
    for (const TimedFrame& f : frames) {
        fd += (f.frame.flags & FD) != 0;
        lin += (f.frame.flags & LIN) != 0;
    }
    state.SetLabel(std::to_string(frames.size() / 2) + " frames/s, " +
                   std::to_string(100 * fd / frames.size()) + " % CAN FD, " +
                   std::to_string(100 * lin / frames.size()) + " % LIN");
}
BENCHMARK(BM_BusLoadMeterRecorded);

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
