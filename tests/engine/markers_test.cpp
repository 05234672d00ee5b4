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
    EXPECT_TRUE(engine.store().markers().empty());
    EXPECT_FALSE(engine.capture().dirty());
    EXPECT_THROW(engine.add_marker(0), std::runtime_error);
    EXPECT_THROW(engine.add_marker(4), std::runtime_error);
}

TEST_F(MarkerTest, MarksLandOnTheNewestFrameIncludingQueuedOnes)
{
    deliver(engine, {can_frame(0x100, 0, 0)});
    engine.capture().hand_over().queue(
        std::vector<Frame>{can_frame(0x101, 0, 6000)}); // arrived, not yet collected
    engine.add_marker(1);
    engine.add_marker(1);
    engine.add_marker(3);
    ASSERT_EQ(engine.store().size(), 2u);
    EXPECT_EQ(engine.store()[1].marker_bits, 0x05);
    EXPECT_EQ(engine.store()[0].marker_bits, 0);
    ASSERT_EQ(engine.store().markers().size(), 3u);
    for (const MarkerEvent& event : engine.store().markers()) {
        EXPECT_EQ(event.frame, 1u);
        EXPECT_EQ(event.time, 6000u);
    }
    EXPECT_EQ(engine.store().markers()[2].number, 3u);
    EXPECT_EQ(engine.status(), "Mark 3 added at 1.500 s.  3 marker events.");
    EXPECT_TRUE(engine.capture().dirty());
}

} // namespace
} // namespace tvr::testing
