// Signal statistics against a direct computation of each figure over generated signals, including
// points without a value, a single point, a constant and a range between two cursors.
#include "analysis/signal_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tvr {
namespace {

// The two vectors run in parallel, one value per time, with times ascending. A NaN value marks a
// point that has a time but no value.
struct Points {
    std::vector<double> times, values;
};

// Every figure the obvious way, two passes, each hold summed on its own.
SignalSummary direct(const Points& p, TimeRange range, double threshold)
{
    SignalSummary s;
    // Indices of the points in range, NaN ones included, because the hold pass below needs their
    // times: a NaN point ends the hold of the value before it.
    std::vector<std::size_t> in;
    for (std::size_t i = 0; i < p.times.size(); ++i)
        if (range.contains(p.times[i]))
            in.push_back(i);
    double sum = 0, squares = 0;
    bool first = true;
    for (std::size_t i : in) {
        const double v = p.values[i];
        // Skipping before `first` is cleared lets the first real number start the extremes, even
        // when the signal begins with NaN.
        if (std::isnan(v)) {
            ++s.not_a_number;
            continue;
        }
        // Strict comparisons keep the earliest time when a minimum or maximum occurs more than
        // once.
        if (first || v < s.minimum)
            s.minimum = v, s.minimum_time = p.times[i];
        if (first || v > s.maximum)
            s.maximum = v, s.maximum_time = p.times[i];
        if (first)
            s.first = v, s.first_time = p.times[i];
        first = false;
        s.last = v, s.last_time = p.times[i];
        ++s.count;
        sum += v;
        squares += v * v;
    }
    if (s.count > 0) {
        s.mean = sum / static_cast<double>(s.count);
        s.rms = std::sqrt(squares / static_cast<double>(s.count));
        // Summing squared distances from the finished mean keeps digits that mean square minus
        // squared mean would lose around 1e7. The divisor is the count, not count - 1.
        double spread = 0;
        for (std::size_t i : in)
            if (!std::isnan(p.values[i]))
                spread += (p.values[i] - s.mean) * (p.values[i] - s.mean);
        s.stddev = std::sqrt(spread / static_cast<double>(s.count));
    }
    for (std::size_t k = 0; k < in.size(); ++k) {
        const double v = p.values[in[k]];
        // A value holds until the next point in range. The last one holds to the end of the range
        // if that is finite, otherwise for no time: 7.5 at 2.0 with range 1.0 to 4.0 is held 2 s
        // and adds 15 to the integral.
        const double end =
            k + 1 < in.size() ? p.times[in[k + 1]] : (std::isfinite(range.to) ? range.to : p.times[in[k]]);
        const double dt = end - p.times[in[k]];
        if (std::isnan(v) || dt <= 0)
            continue;
        s.integral += v * dt;
        s.held += dt;
        if (v > threshold)
            s.above += dt;
        if (v < threshold)
            s.below += dt;
    }
    return s;
}

void expect_near_summary(const SignalSummary& want, const SignalSummary& got, double scale)
{
    // Counts, extremes and their times are compared exactly, since they are picked from the input;
    // only accumulated figures get a tolerance.
    const double e = 1e-9 * scale;
    EXPECT_EQ(want.count, got.count);
    EXPECT_EQ(want.not_a_number, got.not_a_number);
    EXPECT_EQ(want.minimum, got.minimum);
    EXPECT_EQ(want.minimum_time, got.minimum_time);
    EXPECT_EQ(want.maximum, got.maximum);
    EXPECT_EQ(want.maximum_time, got.maximum_time);
    EXPECT_EQ(want.first, got.first);
    EXPECT_EQ(want.first_time, got.first_time);
    EXPECT_EQ(want.last, got.last);
    EXPECT_EQ(want.last_time, got.last_time);
    EXPECT_NEAR(want.mean, got.mean, e);
    EXPECT_NEAR(want.rms, got.rms, e);
    EXPECT_NEAR(want.stddev, got.stddev, e);
    EXPECT_NEAR(want.integral, got.integral, e * 1e3);
    EXPECT_NEAR(want.above, got.above, 1e-9);
    EXPECT_NEAR(want.below, got.below, 1e-9);
    EXPECT_NEAR(want.held, got.held, 1e-9);
}

Points generated(std::size_t n, double offset, double amplitude, unsigned nan_every, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.0005, 0.0015);
    Points p;
    double t = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t += jitter(random);
        p.times.push_back(t);
        double v = offset + amplitude * std::sin(2 * 3.14159 * t) + jitter(random);
        // With nan_every 7, points 6, 13, 20 and so on become NaN; 0 stops at the first operand,
        // so there is no modulo by zero.
        if (nan_every && i % nan_every == nan_every - 1)
            v = std::numeric_limits<double>::quiet_NaN();
        p.values.push_back(v);
    }
    return p;
}

TEST(SignalStats, MatchesDirectComputation)
{
    struct Case {
        const char* name;
        Points points;
        TimeRange range;
        double threshold;
    };
    const Points sine = generated(5000, 3, 10, 0, 1);
    // Steps of 0.5 to 1.5 ms put the end of the sine between 2.5 and 7.5 s, so the cursors at 1.0
    // and 2.5 fall inside it and 100 to 200 lies past it.
    const Case cases[] = {
        {"whole sine", sine, {}, 0},
        {"between cursors", sine, {1.0, 2.5}, 5},
        {"far from zero", generated(5000, 1e7, 0.5, 0, 2), {}, 1e7},
        {"with NaN points", generated(3000, 0, 1, 7, 3), {}, 0.25},
        {"NaN first and last", {{0, 1, 2, 3}, {NAN, 2, 4, NAN}}, {}, 3},
        {"one point", {{2.0}, {7.5}}, {}, 7},
        {"one point held to the cursor", {{2.0}, {7.5}}, {1.0, 4.0}, 8},
        {"constant", {{0, 0.5, 1.0, 1.5}, {4.25, 4.25, 4.25, 4.25}}, {}, 4.25},
        {"only NaN", {{0, 1}, {NAN, NAN}}, {}, 0},
        {"nothing in range", sine, {100, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignalSummary want = direct(c.points, c.range, c.threshold);
        const SignalSummary got = signal_stats(c.points.times, c.points.values, c.range, c.threshold);
        // The floor of 1 keeps the tolerance usable for means near zero; a mean of 1e7 widens it
        // to 0.01.
        expect_near_summary(want, got, std::max(1.0, std::fabs(want.mean)));
    }
}

TEST(SignalStats, ConstantHasNoSpreadAndHoldsAtTheThresholdInNeitherSide)
{
    // Squares near 1e18 are 128 apart as doubles, so the exact zero spread expected below fails if
    // rounding of squares leaks in.
    const std::vector<double> t = {0, 1, 2, 3}, v = {1e9 + 0.1, 1e9 + 0.1, 1e9 + 0.1, 1e9 + 0.1};
    const SignalSummary s = signal_stats(t, v, {}, 1e9 + 0.1);
    EXPECT_EQ(0.0, s.stddev);
    EXPECT_EQ(1e9 + 0.1, s.mean);
    EXPECT_EQ(1e9 + 0.1, s.rms);
    EXPECT_EQ(0.0, s.above);
    EXPECT_EQ(0.0, s.below);
    EXPECT_EQ(3.0, s.held);
}

TEST(SignalStats, AccumulatorFinishedTwiceGivesTheSameFigures)
{
    SignalAccumulator a(0);
    a.add(0, 1);
    a.add(1, -1);
    // 1 holds from 0 to 1 and -1 from 1 to 3, giving 1 - 2. The hold up to 3 must not be stored,
    // or the second finish would differ.
    const SignalSummary open = a.finish(3);
    EXPECT_EQ(1.0 - 2.0, open.integral);
    EXPECT_EQ(1.0, open.above);
    EXPECT_EQ(2.0, open.below);
    EXPECT_EQ(open.integral, a.finish(3).integral);
    // This point comes before the earlier finish time of 3, so -1 now holds only from 1 to 2; the
    // 5 gets no time because finish is given no end.
    a.add(2, 5);
    EXPECT_EQ(1.0 - 1.0, a.finish().integral);
}

} // namespace
} // namespace tvr
