#include "core/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tvr {
namespace {

using Indices = std::vector<std::uint32_t>;

Frame frame(std::uint32_t id, std::uint8_t bus = 0, std::uint16_t flags = 0)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.flags = flags;
    return f;
}

// Retains frames the way the engine does: times in receive order, statistics per message key.
struct Capture {
    std::vector<Frame> frames;
    StatsMap stats;

    void add(Frame f)
    {
        f.time = frames.size() * 10;
        const auto index = static_cast<unsigned>(frames.size());
        frames.push_back(f);
        stats[message_key(f)].observe(f, index);
    }
};

TEST(DisplayIndices, NoFramesNoRows)
{
    const Capture c;
    EXPECT_TRUE(display_indices(c.frames, c.stats, Filter{}, true).empty());
    EXPECT_TRUE(display_indices(c.frames, c.stats, Filter{}, false).empty());
}

TEST(DisplayIndices, ScrollModeKeepsReceiveOrderThroughFilterAndLimit)
{
    Capture c;
    for (std::uint32_t id : {0x100u, 0x200u, 0x101u, 0x300u, 0x102u}) {
        c.add(frame(id));
    }
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, true), (Indices{0, 1, 2, 3, 4}));
    Filter f;
    f.include = patterns("10?");
    EXPECT_EQ(display_indices(c.frames, c.stats, f, true), (Indices{0, 2, 4}));
    EXPECT_EQ(display_indices(c.frames, c.stats, f, true, 3), (Indices{0, 2}));
    EXPECT_TRUE(display_indices(c.frames, c.stats, f, true, 0).empty());
}

TEST(DisplayIndices, LatestModeOrdersByBusThenDefinition)
{
    Capture c;
    c.add(frame(0x100, 1));
    c.add(frame(0x50, 1, Extended));
    c.add(frame(0x700, 0));
    c.add(frame(0x23, 1, LIN));
    c.add(frame(0x100, 1)); // newer frame of the first message
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, false), (Indices{2, 4, 3, 1}));
    Filter can;
    can.lin = 0;
    EXPECT_EQ(display_indices(c.frames, c.stats, can, false), (Indices{2, 4, 1}));
}

TEST(DisplayIndices, LatestModeListsEachMessageOnceAtItsNewestFrame)
{
    Capture c;
    for (unsigned i = 0; i < 3000; ++i) {
        c.add(frame(0x10 + i % 3));
    }
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, false), (Indices{2997, 2998, 2999}));
    // Limit cuts off newest frames beyond it rather than falling back to older ones.
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, false, 2999), (Indices{2997, 2998}));
}

TEST(DisplayIndices, DroppedNewestFrameHidesMessageUntilItReturns)
{
    Capture c;
    c.add(frame(0x1)); // only frame of 0x1, about to be dropped
    c.add(frame(0x2));
    c.add(frame(0x2));
    // The engine drops the oldest frame and renumbers.
    c.frames.erase(c.frames.begin());
    for (auto& [key, s] : c.stats) {
        s.drop_front(1);
    }
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, false), (Indices{1}));
    c.add(frame(0x1));
    EXPECT_EQ(display_indices(c.frames, c.stats, Filter{}, false), (Indices{2, 1}));
}

} // namespace
} // namespace tvr
