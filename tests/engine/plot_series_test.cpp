#include "engine/plot_series.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvr::testing {
namespace {

PlotSeries ramp(std::size_t n, double step = 0.001)
{
    PlotSeries series;
    for (std::size_t i = 0; i < n; ++i)
        series.append(static_cast<double>(i) * step, static_cast<double>(i));
    return series;
}

TEST(PlotSeries, PointsStayInPlaceAcrossChunks)
{
    const std::size_t n = PlotSeries::chunk_points * 2 + 5;
    PlotSeries series = ramp(n);
    ASSERT_EQ(series.size(), n);
    for (std::size_t i : {std::size_t{0}, PlotSeries::chunk_points - 1, PlotSeries::chunk_points, n - 1}) {
        EXPECT_DOUBLE_EQ(series.at(i).value, static_cast<double>(i));
        EXPECT_DOUBLE_EQ(series.at(i).time, static_cast<double>(i) * 0.001);
    }
    // 16 bytes a point plus the chunk table: the memory bound of a plotted signal.
    EXPECT_LE(series.bytes(), 3 * PlotSeries::chunk_points * 16 + 1024);
}

TEST(PlotSeries, TimeGoingBackIsHeldAtTheLastTime)
{
    PlotSeries series;
    series.append(2.0, 1);
    series.append(1.0, 2);
    series.append(NAN, 3);
    EXPECT_DOUBLE_EQ(series.at(1).time, 2.0);
    EXPECT_DOUBLE_EQ(series.at(2).time, 2.0);
}

TEST(PlotSeries, LowerBoundAndNearest)
{
    const PlotSeries series = ramp(PlotSeries::chunk_points * 3, 1.0);
    struct Case {
        double time;
        std::size_t lower, nearest;
    };
    const std::size_t n = series.size();
    const Case cases[] = {
        {-1.0, 0, 0},         {0.0, 0, 0},          {0.4, 1, 0},
        {0.6, 1, 1},          {4096.0, 4096, 4096}, // first point of the second chunk
        {4095.5, 4096, 4095},                       // a tie goes to the earlier point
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
    PlotSeries series;
    const std::size_t n = 1'000'000, spike = 654'321;
    for (std::size_t i = 0; i < n; ++i)
        series.append(static_cast<double>(i) * 1e-4, i == spike ? 1000.0 : 0.0);
    const double spike_time = static_cast<double>(spike) * 1e-4;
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
        series.append(i, values[i]);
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
    PlotSeries series = ramp(PlotSeries::chunk_points * 3, 1.0);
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
    series.append(1e6, 7);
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
