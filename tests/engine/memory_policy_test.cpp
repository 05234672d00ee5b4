#include "core/recording/recording.h"
#include "fake_window.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

// With a recording attached the engine keeps between 90,000 and 100,000 frames: the oldest 10,000 go,
// and every index into the retained frames follows.
TEST(MemoryPolicy, RecordingTrimsOldestFramesAndRewritesIndices)
{
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
    window.record = true;
    engine.capture().set_recording_path(dir / "long.asc");
    engine.start_capture(true);
    // Frames come from the test, not from demo ticks: the test never calls tick().
    ASSERT_NE(engine.capture().recorder(), nullptr);

    // Message 0x7 appears only among the frames that will be dropped; 0x100 throughout.
    std::vector<Frame> frames;
    frames.push_back(can_frame(0x7, 0, 0));
    for (std::uint32_t i = 1; i < recording_frame_limit; ++i)
        frames.push_back(can_frame(0x100, 0, i));
    deliver(engine, {frames.begin(), frames.begin() + 5000});
    engine.add_marker(1); // on frame 4999: dropped with it
    deliver(engine, {frames.begin() + 5000, frames.end()});
    engine.add_marker(2); // on frame 99,999: kept as 89,999
    ASSERT_EQ(engine.store().size(), recording_frame_limit);
    EXPECT_EQ(engine.list().visible().size(), 2u);

    deliver(engine, {can_frame(0x100, 0, 200'000)});
    EXPECT_EQ(engine.store().size(), recording_frame_limit - recording_trim + 1);
    EXPECT_EQ(engine.store().front().raw_tick, 10'000u);
    ASSERT_EQ(engine.store().markers().size(), 1u);
    EXPECT_EQ(engine.store().markers()[0].frame, 89'999u);
    EXPECT_EQ(engine.store().markers()[0].time, 99'999u);
    EXPECT_EQ(engine.store()[89'999].marker_bits, 0x02);
    // The message whose newest frame was dropped is no longer listed; its statistics stay.
    ASSERT_EQ(engine.list().visible().size(), 1u);
    EXPECT_EQ(engine.list().visible()[0], 90'000u);
    EXPECT_EQ(engine.store().stats().size(), 2u);
    EXPECT_EQ(engine.store().stats().at(message_key(frames[0])).latest_index(), no_index);
    EXPECT_EQ(engine.store().stats().at(message_key(frames[1])).latest_index(), 90'000u);
    EXPECT_EQ(engine.capture().recorder()->count(), recording_frame_limit + 1);

    // Scroll-log mode after a trim lists every retained frame in order.
    window.scroll = true;
    engine.refresh(true);
    deliver(engine, {can_frame(0x100, 0, 200'001)});
    ASSERT_EQ(engine.list().visible().size(), engine.store().size());
    EXPECT_EQ(engine.list().visible().back(), engine.store().size() - 1);
}

} // namespace
} // namespace tvr::testing
