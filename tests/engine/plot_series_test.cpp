#include "engine/plot_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr::testing {
namespace {

// Point i at tick i, with value i.
PlotSeries ramp(std::size_t n, unsigned tick_hz = 1000)
{
    PlotSeries series(tick_hz);
    for (std::size_t i = 0; i < n; ++i)
        series.append(i, static_cast<double>(i));
    return series;
}

TEST(PlotSeries, PointsStayInPlaceAcrossChunks)
{
    const std::size_t n = PlotSeries::chunk_points * 2 + 5;
    PlotSeries series = ramp(n);
    ASSERT_EQ(series.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(series.at(i).value, static_cast<double>(i));
        ASSERT_EQ(series.at(i).time, plot_seconds(i, 1000));
    }
    // 16 bytes a point plus the chunk table: the memory bound of a plotted signal.
    EXPECT_LE(series.bytes(), 3 * PlotSeries::chunk_points * 16 + 1024);
}

// A nanosecond trace whose points are seconds apart: gaps wider than one chunk's tick offsets reach
// start new chunks, and every time still reads back exactly as the frame's own, is found by
// lower_bound and lands in the column plot_column gives it.
TEST(PlotSeries, TimesStayExactAcrossGapsTooWideForOneChunk)
{
    constexpr unsigned hz = 1'000'000'000;
    constexpr std::uint64_t widest = UINT32_MAX; // the widest step from a chunk's first point it keeps
    std::vector<std::uint64_t> ticks;
    std::uint64_t t = 123;
    for (int i = 0; i < 100; ++i)
        ticks.push_back(t += 3);
    ticks.push_back(t += widest + 1);
    ticks.push_back(t + widest);
    ticks.push_back(t += widest + 1);
    for (int i = 0; i < 2000; ++i) // each point a chunk of its own
        ticks.push_back(t += widest + 2);
    for (int i = 0; i < 5000; ++i)
        ticks.push_back(t += 1 + i % 5);
    t = (std::uint64_t{1} << 62) + 1; // beyond a double's integers: neighbouring ticks share a time
    for (int i = 0; i < 300; ++i)
        ticks.push_back(t += i % 50 < 40 ? 1 : 997);

    PlotSeries series(hz);
    std::vector<double> seconds;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        series.append(ticks[i], static_cast<double>(i));
        seconds.push_back(plot_seconds(ticks[i], hz));
    }
    ASSERT_EQ(series.size(), ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        ASSERT_EQ(series.at(i).time, seconds[i]) << i;
        ASSERT_EQ(series.at(i).value, static_cast<double>(i)) << i;
        const auto first_at = std::lower_bound(seconds.begin(), seconds.end(), seconds[i]) - seconds.begin();
        ASSERT_EQ(series.lower_bound(seconds[i]), static_cast<std::size_t>(first_at)) << i;
    }

    // Every column against the points plot_column puts into it.
    const auto check = [&](double from, double to, std::size_t columns) {
        const PlotReduction r = reduce(series, from, to, columns);
        std::vector<std::uint32_t> count(columns);
        std::vector<std::size_t> first(columns), last(columns);
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            if (seconds[i] < from || seconds[i] > to)
                continue;
            const std::size_t c = plot_column(seconds[i], from, to, columns);
            first[c] = count[c]++ == 0 ? i : first[c];
            last[c] = i;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            const PlotColumn& column = r.columns[c];
            ASSERT_EQ(column.count, count[c]) << from << " " << c;
            if (count[c] == 0)
                continue;
            EXPECT_EQ(column.first_time, seconds[first[c]]);
            EXPECT_EQ(column.last_time, seconds[last[c]]);
            EXPECT_EQ(column.min, static_cast<double>(first[c]));
            EXPECT_EQ(column.max, static_cast<double>(last[c]));
        }
    };
    check(0, seconds.back(), 1920);
    check(seconds[50], seconds[2150], 700);   // the lone points and the start of the dense run
    check(seconds[2100], seconds[7150], 333); // the dense run's end, the jump, the shared times
    check(seconds[7110], seconds.back(), 7);
    check(seconds[7110], seconds.back(), 50);

    series.drop_front(1000);
    EXPECT_EQ(series.at(0).time, seconds[1000]);
    EXPECT_EQ(series.lower_bound(seconds[1500]), 500u);
    series.append(t + 1, -1);
    EXPECT_EQ(series.back().time, plot_seconds(t + 1, hz));
}

TEST(PlotSeries, TimeGoingBackIsHeldAtTheLastTime)
{
    PlotSeries series;
    series.append(2, 1);
    series.append(1, 2);
    series.append(0, 3);
    EXPECT_EQ(series.at(1).time, 2.0);
    EXPECT_EQ(series.at(2).time, 2.0);
}

TEST(PlotSeries, LowerBoundAndNearest)
{
    const PlotSeries series = ramp(PlotSeries::chunk_points * 3, 1);
    struct Case {
        double time;
        std::size_t lower, nearest;
    };
    const std::size_t n = series.size();
    const Case cases[] = {
        {-1.0, 0, 0},    {0.0, 0, 0},          {0.4, 1, 0},
        {0.6, 1, 1},     {4096.0, 4096, 4096}, {4095.5, 4096, 4095}, // a tie goes to the earlier point
        {1e9, n, n - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(series.lower_bound(c.time), c.lower) << c.time;
        EXPECT_EQ(series.nearest(c.time), c.nearest) << c.time;
    }
    EXPECT_FALSE(PlotSeries{}.nearest(1.0));
}

TEST(PlotReduce, KeepsASingleSpikeAtEveryZoom)
{
    PlotSeries series(10'000);
    const std::size_t n = 1'000'000, spike = 654'321;
    for (std::size_t i = 0; i < n; ++i)
        series.append(i, i == spike ? 1000.0 : 0.0);
    const double spike_time = series.at(spike).time;
    // From the whole trace down to a window of a few points around the spike.
    for (double width : {100.0, 10.0, 1.0, 0.01, 0.001}) {
        const double from = std::max(0.0, spike_time - width / 3);
        const PlotReduction r = reduce(series, from, from + width, 1920);
        double top = 0;
        std::size_t top_column = 0;
        for (std::size_t c = 0; c < r.columns.size(); ++c) {
            if (r.columns[c].count > 0 && r.columns[c].max > top) {
                top = r.columns[c].max;
                top_column = c;
            }
        }
        EXPECT_EQ(top, 1000.0) << width;
        EXPECT_EQ(top_column, plot_column(spike_time, from, from + width, 1920)) << width;
    }
}

TEST(PlotReduce, ColumnsHoldFirstLastMinMaxAndTheNeighbours)
{
    PlotSeries series;
    const double values[] = {5, 1, 9, 3, 7, 2};
    for (int i = 0; i < 6; ++i)
        series.append(static_cast<std::uint64_t>(i), values[i]);
    // Range [1, 4] in two columns: points 1..4 inside, points 0 and 5 beside it.
    const PlotReduction r = reduce(series, 1.0, 4.0, 2);
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(r.points, 4u);
    const PlotColumn& a = r.columns[0]; // times 1, 2
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.first, 1);
    EXPECT_EQ(a.last, 9);
    EXPECT_EQ(a.min, 1);
    EXPECT_EQ(a.max, 9);
    const PlotColumn& b = r.columns[1]; // times 3, 4 (the range's end falls into the last column)
    EXPECT_EQ(b.count, 2u);
    EXPECT_EQ(b.first, 3);
    EXPECT_EQ(b.last, 7);
    ASSERT_TRUE(r.before);
    EXPECT_EQ(r.before->value, 5);
    ASSERT_TRUE(r.after);
    EXPECT_EQ(r.after->value, 2);
}

TEST(PlotReduce, EmptyAndDegenerateRanges)
{
    const PlotSeries series = ramp(10);
    EXPECT_EQ(reduce(series, 1.0, 1.0, 10).points, 0u);
    EXPECT_EQ(reduce(PlotSeries{}, 0.0, 1.0, 10).points, 0u);
    const PlotReduction past = reduce(series, 100.0, 200.0, 10);
    EXPECT_EQ(past.points, 0u);
    ASSERT_TRUE(past.before);
    EXPECT_EQ(past.before->value, 9);
    EXPECT_FALSE(past.after);
}

TEST(PlotSeries, DroppingTheOldestPointsKeepsTheRestInOrder)
{
    PlotSeries series = ramp(PlotSeries::chunk_points * 3, 1);
    const std::size_t dropped = PlotSeries::chunk_points + 100;
    series.drop_front(dropped);
    ASSERT_EQ(series.size(), PlotSeries::chunk_points * 2 - 100);
    EXPECT_EQ(series.at(0).value, static_cast<double>(dropped));
    EXPECT_EQ(series.back().value, static_cast<double>(PlotSeries::chunk_points * 3 - 1));
    EXPECT_EQ(series.lower_bound(static_cast<double>(dropped) + 5), 5u);
    EXPECT_EQ(series.lower_bound(0.0), 0u);
    const PlotReduction r = reduce(series, 0.0, 1e9, 10);
    EXPECT_EQ(r.points, series.size());
    EXPECT_FALSE(r.before);
    EXPECT_LE(series.bytes(), 3 * PlotSeries::chunk_points * 16); // the first chunk was given back
    series.append(1'000'000, 7);
    EXPECT_EQ(series.back().value, 7);
    series.drop_front(series.size());
    EXPECT_TRUE(series.empty());
}

TEST(PlotSeries, ValueRangeIgnoresNaN)
{
    PlotSeries series;
    series.append(0, NAN);
    series.append(1, -2);
    series.append(2, 4);
    const auto range = series.value_range(0, 3);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, -2);
    EXPECT_EQ(range->second, 4);
    EXPECT_FALSE(series.value_range(0, 1));
}

} // namespace
} // namespace tvr::testing
