#include "core/frame_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace tvr {
namespace {

constexpr unsigned hz = 4000;

Frame at(std::uint64_t time)
{
    Frame f{};
    f.time = time;
    return f;
}

// Observes one frame at each of the given times, with index = position.
FrameStats observed(std::initializer_list<std::uint64_t> times)
{
    FrameStats s;
    unsigned i = 0;
    for (std::uint64_t t : times) {
        s.observe(at(t), i++);
    }
    return s;
}

FrameStats every(std::uint64_t step, unsigned frames)
{
    FrameStats s;
    for (unsigned i = 0; i < frames; ++i) {
        s.observe(at(i * step), i);
    }
    return s;
}

TEST(FrameStats, DefaultAndSingleFrameGiveZeroFigures)
{
    for (const FrameStats& s : {FrameStats{}, observed({1000})}) {
        EXPECT_EQ(s.period(hz), 0.0);
        EXPECT_EQ(s.minimum(hz), 0.0);
        EXPECT_EQ(s.maximum(hz), 0.0);
        EXPECT_EQ(s.jitter(hz), 0.0);
        EXPECT_EQ(s.rate(1000, hz), 0.0);
        EXPECT_EQ(s.interval_count(), 0u);
    }
    const FrameStats one = observed({1000});
    EXPECT_EQ(one.count(), 1u);
    EXPECT_EQ(one.latest_time(), 1000u);
    EXPECT_FALSE(one.stale(1000 + hz, hz));
    EXPECT_TRUE(one.stale(1000 + hz + 1, hz));
}

TEST(FrameStats, EqualTimesGiveZeroIntervalAndNoRate)
{
    const FrameStats s = observed({500, 500});
    EXPECT_EQ(s.count(), 2u);
    ASSERT_EQ(s.interval_count(), 1u);
    EXPECT_EQ(s.interval(0), 0u);
    EXPECT_EQ(s.interval_sum(), 0u);
    EXPECT_EQ(s.rate(500, hz), 0.0);
    EXPECT_EQ(s.period(hz), 0.0);
}

// One message at 10 kHz passes 2^32 frames in five days; counting that many here would take minutes,
// so the width of the count is what is checked (a 32-bit count wrapped to 0).
static_assert(std::numeric_limits<decltype(FrameStats{}.count())>::max() >= 0xFFFFFFFFFFFFull,
              "the per-message count must not wrap in a long capture");

TEST(FrameStats, RegularMessageFigures)
{
    const FrameStats s = every(400, 34); // 33 intervals
    EXPECT_EQ(s.count(), 34u);
    EXPECT_EQ(s.latest_index(), 33u);
    EXPECT_EQ(s.interval_count(), 32u);
    EXPECT_EQ(s.interval_sum(), 32u * 400);
    EXPECT_DOUBLE_EQ(s.period(hz), 100.0);
    EXPECT_DOUBLE_EQ(s.minimum(hz), 100.0);
    EXPECT_DOUBLE_EQ(s.maximum(hz), 100.0);
    EXPECT_DOUBLE_EQ(s.jitter(hz), 0.0);
    EXPECT_DOUBLE_EQ(s.rate(s.latest_time(), hz), 10.0);
}

TEST(FrameStats, WindowForgetsTheOldestInterval)
{
    // One long gap, then 32 short intervals push it out of the window.
    FrameStats s = observed({0, 4000});
    EXPECT_DOUBLE_EQ(s.maximum(hz), 1000.0);
    std::uint64_t t = 4000;
    for (unsigned i = 0; i < 31; ++i) {
        t += 100 + i; // 100..130
        s.observe(at(t), i + 2);
    }
    EXPECT_EQ(s.interval_count(), 32u);
    EXPECT_DOUBLE_EQ(s.maximum(hz), 1000.0);
    EXPECT_DOUBLE_EQ(s.minimum(hz), 25.0);
    t += 200;
    s.observe(at(t), 33);
    EXPECT_EQ(s.interval_count(), 32u);
    EXPECT_EQ(s.interval(0), 100u);
    EXPECT_EQ(s.interval(31), 200u);
    EXPECT_DOUBLE_EQ(s.maximum(hz), 50.0);
    EXPECT_DOUBLE_EQ(s.jitter(hz), 25.0);
    std::uint64_t sum = 0;
    for (unsigned i = 0; i < s.interval_count(); ++i) {
        sum += s.interval(i);
    }
    EXPECT_EQ(s.interval_sum(), sum);
}

TEST(FrameStats, StaleThresholdIsOneSecondOrThreeMeanIntervals)
{
    struct Case {
        std::uint64_t step;
        std::uint64_t quiet; // ticks since the newest frame
        bool stale;
    };
    const Case cases[] = {
        {400, 4000, false},
        {400, 4001, true}, // one second dominates
        {2000, 6000, false},
        {2000, 6001, true}, // three mean intervals dominate
    };
    for (const Case& c : cases) {
        const FrameStats s = every(c.step, 10);
        const std::uint64_t now = s.latest_time() + c.quiet;
        EXPECT_EQ(s.stale(now, hz), c.stale) << c.step << " " << c.quiet;
        EXPECT_EQ(s.rate(now, hz) == 0.0, c.stale) << c.step << " " << c.quiet;
    }
}

TEST(FrameStats, MeanIntervalTruncatesForThreshold)
{
    // Intervals 1000 and 1001: the mean is 1000 in integer arithmetic, so the threshold is 3000.
    const FrameStats s = observed({0, 1000, 2001});
    EXPECT_FALSE(s.stale(2001 + 3000, 1));
    EXPECT_TRUE(s.stale(2001 + 3001, 1));
}

TEST(FrameStats, NowAtOrBeforeNewestIsNeverStale)
{
    const FrameStats s = every(400, 5);
    for (std::uint64_t now : {std::uint64_t{0}, std::uint64_t{100}, s.latest_time()}) {
        EXPECT_FALSE(s.stale(now, 1));
        EXPECT_DOUBLE_EQ(s.rate(now, hz), 10.0);
    }
}

TEST(FrameStats, HugeIntervalsDoNotWrapTheThreshold)
{
    // Three mean intervals exceed 64 bits; wrapping would make the message look stale far too soon.
    const std::uint64_t gap = 0x6000000000000000u;
    const FrameStats s = observed({0, gap});
    EXPECT_FALSE(s.stale(gap + 0x3000000000000000u, hz));
}

TEST(FrameStats, ZeroRateGivesZeroFigures)
{
    const FrameStats s = observed({0, 100, 350});
    EXPECT_EQ(s.period(0), 0.0);
    EXPECT_EQ(s.minimum(0), 0.0);
    EXPECT_EQ(s.maximum(0), 0.0);
    EXPECT_EQ(s.jitter(0), 0.0);
    EXPECT_EQ(s.rate(350, 0), 0.0);
}

TEST(FrameStats, BackwardsTimeThrowsAndChangesNothing)
{
    FrameStats s = observed({100, 200});
    try {
        s.observe(at(199), 7);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Frame statistics received backwards time");
    }
    EXPECT_EQ(s.count(), 2u);
    EXPECT_EQ(s.latest_index(), 1u);
    EXPECT_EQ(s.latest_time(), 200u);
    EXPECT_EQ(s.interval_count(), 1u);
    EXPECT_EQ(s.interval_sum(), 100u);
}

TEST(FrameStats, DropFrontRewritesLatestIndex)
{
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
    };
    const Case cases[] = {{0, no_index}, {9999, no_index}, {10000, 0}, {12345, 2345}, {no_index, no_index}};
    for (const Case& c : cases) {
        FrameStats s;
        s.observe(at(10), c.before);
        s.drop_front(10000);
        EXPECT_EQ(s.latest_index(), c.after) << c.before;
        EXPECT_EQ(s.count(), 1u);
        EXPECT_EQ(s.latest_time(), 10u);
    }
}

} // namespace
} // namespace tvr
