#include "fake_window.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

struct MarkerTest : ::testing::Test {
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
};

TEST_F(MarkerTest, NothingRetainedNothingChanges)
{
    engine.add_marker(1);
    EXPECT_TRUE(engine.marker_events.empty());
    EXPECT_FALSE(engine.dirty);
    EXPECT_THROW(engine.add_marker(0), std::runtime_error);
    EXPECT_THROW(engine.add_marker(4), std::runtime_error);
}

TEST_F(MarkerTest, MarksLandOnTheNewestFrameIncludingQueuedOnes)
{
    deliver(engine, {can_frame(0x100, 0, 0)});
    {
        std::lock_guard lock(engine.guard);
        engine.pending.push_back(can_frame(0x101, 0, 6000)); // arrived, not yet collected
    }
    engine.add_marker(1);
    engine.add_marker(1);
    engine.add_marker(3);
    ASSERT_EQ(engine.records.size(), 2u);
    EXPECT_EQ(engine.records[1].marker_bits, 0x05);
    EXPECT_EQ(engine.records[0].marker_bits, 0);
    ASSERT_EQ(engine.marker_events.size(), 3u);
    for (const MarkerEvent& event : engine.marker_events) {
        EXPECT_EQ(event.frame, 1u);
        EXPECT_EQ(event.time, 6000u);
    }
    EXPECT_EQ(engine.marker_events[2].number, 3u);
    EXPECT_EQ(engine.status, "Mark 3 added at 1.500 s.  3 marker events.");
    EXPECT_TRUE(engine.dirty);
}

} // namespace
} // namespace tvr::testing
