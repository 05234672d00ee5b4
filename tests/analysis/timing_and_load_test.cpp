// Message timing against its definition on a message with known gaps and a rate change; bus load of a
// known traffic mix against its hand-counted frame lengths.
#include "analysis/bus_load.h"
#include "analysis/frame_bits.h"
#include "analysis/message_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tvr {
namespace {

TEST(MessageTiming, PeriodsJitterAndGaps)
{
    // 10 ms for 100 frames with two gaps (50 ms and 35 ms), then 100 ms for 40 frames: the first slow
    // intervals are gaps, and no longer once the recent periods have followed the slower rate.
    std::vector<double> times;
    double t = 1.0;
    for (int i = 0; i < 100; ++i) {
        times.push_back(t);
        t += i == 40 ? 0.050 : i == 70 ? 0.035 : 0.010;
    }
    for (int i = 0; i < 40; ++i) {
        times.push_back(t);
        t += 0.100;
    }
    MessageTimingAccumulator a(3);
    for (double x : times)
        a.add(x);
    const MessageTiming m = a.finish();
    EXPECT_EQ(140u, m.count);
    EXPECT_DOUBLE_EQ(1.0, m.first_time);
    EXPECT_DOUBLE_EQ(times.back(), m.last_time);
    double sum = 0, squares = 0, low = 1, high = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double d = times[i] - times[i - 1];
        sum += d;
        low = std::min(low, d);
        high = std::max(high, d);
    }
    const double mean = sum / 139;
    for (std::size_t i = 1; i < times.size(); ++i)
        squares += (times[i] - times[i - 1] - mean) * (times[i] - times[i - 1] - mean);
    EXPECT_NEAR(mean, m.period_mean, 1e-12);
    EXPECT_NEAR(low, m.period_min, 1e-12);
    EXPECT_NEAR(high, m.period_max, 1e-12);
    EXPECT_NEAR(std::sqrt(squares / 139), m.jitter, 1e-12);
    EXPECT_NEAR(139 / (times.back() - 1.0), m.rate, 1e-9);
    ASSERT_GE(m.gap_count, 3u);
    ASSERT_EQ(m.gap_count, m.gaps.size());
    EXPECT_NEAR(times[40], m.gaps[0].time, 1e-12);
    EXPECT_NEAR(0.050, m.gaps[0].length, 1e-12);
    EXPECT_NEAR(times[70], m.gaps[1].time, 1e-12);
    EXPECT_NEAR(0.035, m.gaps[1].length, 1e-12);
    EXPECT_NEAR(times[100], m.gaps[2].time, 1e-12);
    EXPECT_NEAR(0.100, m.gaps[2].length, 1e-12);
    // Within one window of recent periods the slower rate is the period.
    EXPECT_LT(m.gaps.back().time, times[100 + MessageTimingAccumulator::recent_intervals]);
}

TEST(MessageTiming, OneFrameAndNoneHaveNoPeriod)
{
    MessageTimingAccumulator a;
    EXPECT_EQ(0u, a.finish().count);
    a.add(5);
    const MessageTiming m = a.finish();
    EXPECT_EQ(1u, m.count);
    EXPECT_EQ(0.0, m.rate);
    EXPECT_EQ(0.0, m.period_mean);
    EXPECT_EQ(0u, m.gap_count);
}

Frame zero_frame(std::uint8_t bus)
{
    Frame f{};
    f.bus = bus;
    return f;
}

TEST(BusLoad, KnownTrafficGivesItsShareOfTheBus)
{
    // Bus 0 at 500 kbit/s: 1000 frames a second of 53 bits (identifier 0, no data, counted by hand in
    // frame_bits_test) for 4 s: 53,000 of 500,000 bits a second. Bus 1 at 125 kbit/s, the same frames
    // 100 a second in the first 2 s and 400 in the last 2, with 2 error frames a second.
    BusRates rates;
    rates.lanes[1].nominal = 125'000;
    BusLoadMeter meter(rates, 1.0);
    for (int i = 0; i < 4000; ++i)
        meter.add(zero_frame(0), i * 0.001);
    // In time order, as a trace hands them over: an error frame at every quarter past the half second.
    std::vector<std::pair<double, bool>> bus1;
    for (int i = 0; i < 200; ++i)
        bus1.push_back({i * 0.01, false});
    for (int i = 0; i < 800; ++i)
        bus1.push_back({2.0 + i * 0.0025, false});
    for (int i = 0; i < 8; ++i)
        bus1.push_back({0.2501 + i * 0.5, true});
    std::sort(bus1.begin(), bus1.end());
    for (auto [time, error] : bus1) {
        if (error)
            meter.add_error_frame(1, time);
        else
            meter.add(zero_frame(1), time);
    }

    const BusLoadSummary a = meter.summary(0);
    EXPECT_EQ(4000u, a.frames);
    EXPECT_NEAR(4000 * 53 / 500'000.0, a.busy, 1e-9);
    EXPECT_NEAR(0.106 * 4 / 3.999, a.load, 1e-9);
    EXPECT_NEAR(0.106, a.peak, 1e-9);
    EXPECT_NEAR(1000 * 4 / 3.999, a.frames_per_second, 1e-6);
    ASSERT_EQ(4u, meter.bins(0).size());
    EXPECT_EQ(1000u, meter.bins(0)[2].frames);

    const BusLoadSummary b = meter.summary(1);
    EXPECT_EQ(1000u, b.frames);
    EXPECT_EQ(8u, b.error_frames);
    EXPECT_NEAR(400 * 53 / 125'000.0, b.peak, 1e-9);
    EXPECT_NEAR(0.1 * 53 / 125.0, meter.busy(1, meter.bins(1)[0]), 1e-9);
    EXPECT_EQ(2u, meter.bins(1)[3].error_frames);
    EXPECT_NEAR(8 / (b.last - b.first), b.errors_per_second, 1e-9);
    EXPECT_FALSE(meter.seen(2));
}

TEST(BusLoad, FdDataPhaseGoesAtTheDataRate)
{
    // 32 nominal and 33 data bits (frame_bits_test): at 500 kbit/s and 2 Mbit/s, 64 us + 16.5 us.
    Frame f{};
    f.flags = FD | BRS;
    BusLoadMeter meter;
    meter.add(f, 0);
    EXPECT_NEAR(32 / 500e3 + 33 / 2e6, meter.summary(0).busy, 1e-12);
}

// A mixed stream on three buses: each bin holds the bits of exactly its frames, each at its bus's rates.
TEST(BusLoad, BinsHoldTheBitsOfTheirFrames)
{
    BusRates rates;
    set_bus_rate(rates, "CAN1=250k");
    set_bus_rate(rates, "CAN2=1M/5M");
    BusLoadMeter meter(rates, 0.5);
    std::mt19937 random(9);
    std::uint64_t nominal[3][4] = {}, data[3][4] = {}, frames[3] = {};
    for (int i = 0; i < 4000; ++i) {
        Frame f{};
        f.bus = static_cast<std::uint8_t>(random() % 3);
        const std::uint16_t kinds[] = {0, Extended, RTR, FD, FD | BRS, FD | BRS | Extended};
        f.flags = kinds[random() % 6];
        f.id = random() & 0x7FF;
        f.length = static_cast<std::uint8_t>((f.flags & FD) ? random() % 65 : random() % 9);
        for (auto& byte : f.data)
            byte = static_cast<std::uint8_t>(random() % 3 ? random() : 0);
        const double time = i * 0.0005; // 2 s: four bins of half a second
        meter.add(f, time);
        const FrameBits bits = frame_bits(f);
        nominal[f.bus][i / 1000] += bits.nominal;
        data[f.bus][i / 1000] += bits.data;
        ++frames[f.bus];
    }
    for (unsigned lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        const BusRate& r = rates.lanes[lane];
        ASSERT_EQ(4u, meter.bins(lane).size());
        double busy = 0;
        for (unsigned b = 0; b < 4; ++b) {
            const BusLoadMeter::Bin& bin = meter.bins(lane)[b];
            EXPECT_EQ(nominal[lane][b], bin.nominal_bits);
            EXPECT_EQ(data[lane][b], bin.data_bits);
            const double seconds = nominal[lane][b] / double(r.nominal) + data[lane][b] / double(r.data);
            EXPECT_NEAR(seconds, meter.busy(lane, bin), 1e-12);
            busy += seconds;
        }
        EXPECT_EQ(frames[lane], meter.summary(lane).frames);
        EXPECT_NEAR(busy, meter.summary(lane).busy, 1e-12);
    }
}

// A trace's buses beyond the logger's three each have their lane, named and rated as the window names
// the bus; LIN keeps its two lanes after them.
TEST(BusLoad, EveryBusOfATraceHasItsOwnLane)
{
    BusRates rates;
    set_bus_rate(rates, "CAN63=250k/1M");
    set_bus_rate(rates, "LIN1=9600");
    EXPECT_THROW(set_bus_rate(rates, "CAN64=250k"), std::runtime_error);
    BusLoadMeter meter(rates, 1.0);
    meter.add(zero_frame(2), 0.1);
    meter.add(zero_frame(6), 0.2);
    meter.add(zero_frame(63), 0.3);
    meter.add_error_frame(63, 0.4);
    Frame lin = zero_frame(1);
    lin.flags = LIN;
    meter.add(lin, 0.5);
    EXPECT_EQ(1u, meter.summary(2).frames); // CAN2 holds only its own
    EXPECT_EQ(1u, meter.summary(6).frames);
    EXPECT_EQ("CAN6", bus_lane_name(6));
    const BusLoadSummary last = meter.summary(63);
    EXPECT_EQ(1u, last.frames);
    EXPECT_EQ(1u, last.error_frames);
    EXPECT_NEAR(53 / 250'000.0, last.busy, 1e-12);
    EXPECT_EQ(1u, meter.summary(bus_lane(lin)).frames);
    EXPECT_EQ("LIN1", bus_lane_name(bus_lane(lin)));
    EXPECT_EQ(9600u, meter.rates().lanes[bus_lane(lin)].nominal);
    EXPECT_FALSE(meter.seen(3));
}

TEST(BusLoad, BitRatesAreReadWithTheirUnits)
{
    EXPECT_EQ(500'000u, parse_bit_rate("500k"));
    EXPECT_EQ(2'000'000u, parse_bit_rate("2M"));
    EXPECT_EQ(83'333u, parse_bit_rate("83.333k"));
    EXPECT_EQ(19'200u, parse_bit_rate("19200"));
    for (const char* bad : {"", "fast", "500 k", "-5", "0", "1G", "500kb"})
        EXPECT_THROW(parse_bit_rate(bad), std::runtime_error) << bad;
}

} // namespace
} // namespace tvr
