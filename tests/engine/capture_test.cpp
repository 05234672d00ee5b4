#include "fake_window.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

struct CaptureTest : ::testing::Test {
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
};

TEST(DemoFrame, CanAndLinForms)
{
    struct Case {
        std::uint32_t n;
        std::uint32_t id;
        std::uint8_t bus;
        std::uint32_t raw_tick;
    };
    const Case cases[] = {{0, 0x600, 0, 0}, {11, 0x60B, 0, 366}, {12, 0x600, 1, 400}, {24, 0x600, 0, 800}};
    for (const Case& c : cases) {
        const Frame f = demo_frame(c.n, 4000, false);
        EXPECT_EQ(f.id, c.id) << c.n;
        EXPECT_EQ(f.bus, c.bus) << c.n;
        EXPECT_EQ(f.raw_tick, c.raw_tick) << c.n;
        EXPECT_EQ(f.length, 8);
        EXPECT_EQ(f.flags, 0);
    }
    const Frame first = demo_frame(0, 4000, false);
    const std::uint8_t payload[8] = {0x00, 0x17, 0x2E, 0x45, 0x5C, 0x73, 0x8A, 0xA1};
    EXPECT_TRUE(std::equal(payload, payload + 8, first.data));
    // The tick count is computed in 64 bits and kept modulo 2^32.
    EXPECT_EQ(demo_frame(0xFFFFFFFF, 4000, false).raw_tick,
              static_cast<std::uint32_t>(std::uint64_t{0xFFFFFFFF} * 4000 / 120));

    struct LinCase {
        std::uint32_t n;
        std::uint32_t id;
        std::uint8_t pid;
        std::uint8_t checksum;
    };
    const LinCase lin_cases[] = {
        {0, 1, 0xC1, 0x27}, {1, 5, 0x85, 0x62}, {7, 5, 0x85, 0x59}, {128, 1, 0xC1, 0x66}};
    for (const LinCase& c : lin_cases) {
        const Frame f = demo_frame(c.n, 4000, true);
        EXPECT_EQ(f.flags, LIN);
        EXPECT_EQ(f.bus, 0);
        EXPECT_EQ(f.length, 2);
        EXPECT_EQ(f.id, c.id) << c.n;
        EXPECT_EQ(f.pid, c.pid) << c.n;
        EXPECT_EQ(f.checksum_type, 2);
        EXPECT_EQ(f.checksum, c.checksum) << c.n;
        EXPECT_NO_THROW(validate(f));
    }
}

TEST_F(CaptureTest, DemoTicksCollectStampedFramesWithStatistics)
{
    engine.start_capture(true);
    EXPECT_TRUE(engine.active());
    EXPECT_TRUE(engine.capture().demo());
    EXPECT_EQ(engine.status(), "Demo capture - simulated data; no USB device is open.");
    for (int i = 0; i < 10; ++i)
        engine.tick();
    ASSERT_EQ(engine.store().size(), 240u);
    for (std::size_t i = 0; i < engine.store().size(); ++i)
        EXPECT_EQ(engine.store()[i].time, engine.store()[i].raw_tick);
    EXPECT_EQ(engine.store()[24].raw_tick, 800u);
    // 24 messages, each every 800 ticks: a 200 ms period without jitter.
    ASSERT_EQ(engine.store().stats().size(), 24u);
    for (const auto& [key, entry] : engine.store().stats()) {
        EXPECT_EQ(entry.count(), 10u);
        EXPECT_DOUBLE_EQ(entry.period(4000), 200.0);
        EXPECT_DOUBLE_EQ(entry.jitter(4000), 0.0);
    }
    // Latest-per-message mode: one row per message, in key order.
    EXPECT_EQ(engine.list().visible().size(), 24u);
    EXPECT_EQ(window.rows, 24u);
    EXPECT_TRUE(engine.capture().dirty());

    // The protocol is read for every frame built.
    window.baud = 19200;
    engine.tick();
    EXPECT_TRUE(engine.store().back().is_lin());

    engine.stop_capture();
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.status(), "Demo stopped. Capture is ready to export.");
    const std::size_t kept = engine.store().size();
    engine.tick();
    EXPECT_EQ(engine.store().size(), kept);
}

TEST_F(CaptureTest, StartIsIgnoredWhileRunningAndAsksBeforeDiscarding)
{
    engine.start_capture(true);
    engine.tick();
    engine.start_capture(true); // running: nothing happens
    EXPECT_EQ(engine.store().size(), 24u);
    EXPECT_TRUE(window.boxes.empty());
    engine.stop_capture();

    window.answers = {MessageAnswer::no};
    engine.start_capture(true);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].caption, "Nelvar Tracelet");
    EXPECT_EQ(window.boxes[0].text, "Discard the capture without exporting all captured data?");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::question);
    EXPECT_EQ(window.boxes[0].buttons, MessageButtons::yes_no);
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.store().size(), 24u);

    window.answers = {MessageAnswer::yes};
    engine.start_capture(true);
    EXPECT_TRUE(engine.active());
    EXPECT_TRUE(engine.store().empty());
    engine.tick();
    EXPECT_EQ(engine.store().front().time, 0u); // every demo starts again at frame 0
    EXPECT_EQ(engine.store().front().id, 0x600u);

    engine.devices().assume_waiting(true);
    engine.stop_capture();
    engine.start_capture(true); // waiting for a device in main firmware: nothing happens
    EXPECT_FALSE(engine.active());
}

TEST_F(CaptureTest, DeviceStartWithoutUsbSupportFails)
{
    EXPECT_THROW(engine.start_capture(false), std::runtime_error);
    EXPECT_FALSE(engine.active());
}

TEST_F(CaptureTest, MemoryLimitWithoutRecordingKeepsOneMoreFrameAndStops)
{
    std::vector<Frame> frames;
    frames.reserve(memory_frame_limit - 1);
    for (std::uint32_t i = 0; i + 1 < memory_frame_limit; ++i)
        frames.push_back(can_frame(0x100 + i % 3, 0, i));
    engine.capture().begin_fed_capture();
    deliver(engine, frames);
    EXPECT_FALSE(engine.capture().cancelled());
    deliver(engine,
            {can_frame(0x100, 0, 2'000'000), can_frame(0x100, 0, 2'000'001), can_frame(0x100, 0, 2'000'002)});
    EXPECT_EQ(engine.store().size(), memory_frame_limit);
    EXPECT_EQ(engine.store().back().raw_tick, 2'000'000u);
    EXPECT_TRUE(engine.capture().cancelled());
    const std::string limit = "Memory capture limit reached. Enable disk recording for longer sessions.";
    EXPECT_EQ(engine.status(), limit);
    engine.tick(); // the tick stops the cancelled capture; the limit text stays
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.status(), limit);
}

TEST_F(CaptureTest, RateReferenceRunsOnlyWhileCapturing)
{
    EXPECT_EQ(engine.rate_reference(), 0u);
    engine.start_capture(true);
    engine.tick();
    const std::uint64_t newest = engine.store().back().time;
    EXPECT_EQ(engine.rate_reference(), newest);
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(engine.rate_reference(), newest + 1000); // 0.25 s at 4000 ticks per second
    engine.stop_capture();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(engine.rate_reference(), newest);
}

TEST_F(CaptureTest, TickFailureEndsCaptureAndKeepsFrames)
{
    engine.capture().begin_fed_capture();
    deliver(engine, {can_frame(0x100, 0, 100), can_frame(0x101, 0, 200)});
    // The second frame goes backwards: the first is retained, the tick ends the capture.
    engine.capture().hand_over().queue(
        std::vector<Frame>{can_frame(0x100, 0, 300), can_frame(0x100, 0, 250), can_frame(0x100, 0, 400)});
    engine.tick();
    const std::string text = "Device timestamp moved backwards; start a new capture after a device reset";
    EXPECT_FALSE(engine.active());
    EXPECT_TRUE(engine.capture().cancelled());
    EXPECT_EQ(engine.status(), text);
    EXPECT_EQ(engine.capture().capture_error(), text);
    EXPECT_EQ(engine.store().size(), 3u);
    EXPECT_EQ(window.rows, engine.row_count()); // the list still matches the retained frames
}

TEST_F(CaptureTest, ClearAsksWhenDirtyAndEmptiesEverything)
{
    engine.start_capture(true);
    engine.tick();
    engine.add_marker(1);
    engine.stop_capture();
    window.answers = {MessageAnswer::no};
    engine.clear_command();
    EXPECT_EQ(engine.store().size(), 24u);
    engine.clear_command(); // default answer yes
    EXPECT_TRUE(engine.store().empty());
    EXPECT_TRUE(engine.store().stats().empty());
    EXPECT_TRUE(engine.store().markers().empty());
    EXPECT_TRUE(engine.list().visible().empty());
    EXPECT_EQ(engine.row_count(), 0u);
    EXPECT_FALSE(engine.capture().dirty());
    EXPECT_EQ(engine.status(), "Capture cleared.");
    EXPECT_EQ(window.boxes.size(), 2u);
    engine.clear_command(); // nothing unsaved: no question
    EXPECT_EQ(window.boxes.size(), 2u);
}

} // namespace
} // namespace tvr::testing
