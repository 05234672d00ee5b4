#include "engine/plot_feed.h"
#include "engine/plot_range.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

Frame frame(std::uint32_t id, std::uint8_t bus, std::uint64_t time, std::uint8_t byte0,
            std::uint8_t length = 8)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.time = time;
    f.length = length;
    f.data[0] = byte0;
    return f;
}

PlotSignal first_byte(std::uint32_t id, std::optional<std::uint8_t> bus = std::nullopt)
{
    PlotSignal s;
    s.name = "first";
    s.bus = bus;
    s.definition = id;
    s.value = [](const Frame& f) -> std::optional<double> {
        if (f.length < 1)
            return std::nullopt;
        return f.data[0] * 0.5;
    };
    return s;
}

TEST(PlotFeed, TakesOnlyItsMessageOnItsBusAndSkipsFramesWithoutTheSignal)
{
    PlotFeed feed;
    const std::size_t any = feed.add(first_byte(0x100));
    const std::size_t bus1 = feed.add(first_byte(0x100, 1));
    const Frame frames[] = {
        frame(0x100, 0, 4000, 2),     // 1 s
        frame(0x101, 0, 8000, 9),     // other message
        frame(0x100, 1, 12000, 4),    // 3 s, bus 1
        frame(0x100, 1, 16000, 6, 0), // too short: not plotted
    };
    feed.append(frames, 4000);
    ASSERT_EQ(feed.series(any).size(), 2u);
    EXPECT_EQ(feed.series(any).at(0).time, 1.0);
    EXPECT_EQ(feed.series(any).at(1).value, 2.0);
    ASSERT_EQ(feed.series(bus1).size(), 1u);
    EXPECT_EQ(feed.series(bus1).at(0).time, 3.0);
    EXPECT_EQ(feed.newest(), 3.0);
    EXPECT_EQ(feed.oldest(), 1.0);

    // An extended frame of the same number is another message.
    Frame extended = frame(0x100, 0, 20000, 1);
    extended.flags = Extended;
    feed.append(std::span(&extended, 1), 4000);
    EXPECT_EQ(feed.series(any).size(), 2u);

    feed.rebuild(std::span(frames, 1), 4000);
    EXPECT_EQ(feed.series(any).size(), 1u);
    EXPECT_EQ(feed.series(bus1).size(), 0u);
    feed.clear_points();
    EXPECT_FALSE(feed.newest());
}

TEST(PlotRange, ZoomKeepsTheAnchorInPlace)
{
    struct Case {
        PlotRange range;
        double anchor, factor;
        PlotRange expected;
    };
    const Case cases[] = {
        {{0, 10}, 5, 0.5, {2.5, 7.5}},  // about the middle
        {{0, 10}, 0, 0.5, {0, 5}},      // about the left edge
        {{0, 10}, 10, 2, {-10, 10}},    // out about the right edge
        {{0, 10}, 2, 0.1, {1.8, 2.8}},  // the anchor stays at a fifth of the width
        {{0, 1e-6}, 0, 0.5, {0, 1e-6}}, // never narrower than a microsecond
    };
    for (const Case& c : cases) {
        const PlotRange r = zoom_at(c.range, c.anchor, c.factor);
        EXPECT_NEAR(r.from, c.expected.from, 1e-12) << c.anchor << " x" << c.factor;
        EXPECT_NEAR(r.to, c.expected.to, 1e-12) << c.anchor << " x" << c.factor;
    }
}

TEST(PlotRange, WheelPanBoxFitAndFollow)
{
    EXPECT_DOUBLE_EQ(wheel_zoom_factor(120), 0.85);
    EXPECT_DOUBLE_EQ(wheel_zoom_factor(-240), 1 / (0.85 * 0.85));
    EXPECT_DOUBLE_EQ(wheel_zoom_factor(60), 1.0); // less than a notch does nothing

    struct Pan {
        double pixels, width;
        PlotRange expected;
    };
    const Pan pans[] = {{100, 1000, {-1, 9}}, {-500, 1000, {5, 15}}, {10, 0, {0, 10}}};
    for (const Pan& p : pans)
        EXPECT_EQ(pan_by({0, 10}, p.pixels, p.width), p.expected) << p.pixels;

    EXPECT_EQ(box_zoom(7, 3), (PlotRange{3, 7}));
    const PlotRange tiny = box_zoom(1, 1);
    EXPECT_NEAR(tiny.width(), plot_min_width, 1e-15);
    EXPECT_DOUBLE_EQ(tiny.from + tiny.width() / 2, 1);

    EXPECT_EQ(fit_range(0, 100), (PlotRange{-2, 102}));
    EXPECT_EQ(fit_range(5, 5), (PlotRange{4.5, 5.5}));
    const PlotRange followed = follow_range({0, 10}, 50);
    EXPECT_DOUBLE_EQ(followed.width(), 10);
    EXPECT_DOUBLE_EQ(followed.to, 50.2);
}

} // namespace
} // namespace tvr::testing
