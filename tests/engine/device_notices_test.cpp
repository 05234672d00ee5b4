#include "fake_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tvr::testing {
namespace {

// The window-thread side of a device capture, with the worker's hand-over done by the test.
struct DeviceNoticeTest : ::testing::Test {
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    void SetUp() override
    {
        Device device;
        device.display_label = "Logger";
        engine.devices().replace({Device{}, device});
        window.device_entries = {"first", "Logger"};
        engine.capture().begin_fed_capture(); // as the device start leaves it
    }

    void report_open(const std::string& text)
    {
        engine.capture().hand_over().session_opened({1, 7, 1'000'000, true, text});
    }
};

TEST_F(DeviceNoticeTest, SessionReportRelabelsTheDeviceAndTakesItsRate)
{
    report_open("session text");
    engine.tick();
    EXPECT_EQ(engine.devices().found()[1].display_label, device_label(engine.devices().found()[1], 7));
    EXPECT_EQ(window.device_entries[1], engine.devices().found()[1].display_label);
    EXPECT_EQ(window.device_entries[0], "first");
    EXPECT_EQ(window.selected, 1);
    EXPECT_TRUE(engine.capture().connected());
    EXPECT_EQ(engine.capture().connected_at(), clock.current);
    EXPECT_EQ(engine.capture().tick_hz(), 1'000'000u);
    EXPECT_TRUE(engine.capture().integrity());
    EXPECT_EQ(engine.status(), "session text");
    engine.tick(); // the report is taken once
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "device_entry 1"), 1);
}

TEST_F(DeviceNoticeTest, NoDataNoticeOnceAfterFiveSecondsThenDataArrives)
{
    report_open("open");
    engine.tick();
    clock.advance(std::chrono::nanoseconds(4'999'999'999));
    engine.tick();
    EXPECT_TRUE(window.boxes.empty());
    clock.advance(std::chrono::nanoseconds(1));
    engine.tick();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].caption, "No CAN data received");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::information);
    EXPECT_TRUE(window.boxes[0].text.starts_with(
        "The USB connection is open, but no CAN frames have been received after 5 seconds.\r\n\r\n"));
    EXPECT_TRUE(window.boxes[0].text.ends_with(
        "\r\n\r\nAlso check the CAN bitrate, wiring and that traffic is present on the connected bus."));
    EXPECT_EQ(engine.status(),
              "No CAN data received. Check Datalogging > Logging Mode in Tunedesk, CAN bitrate and wiring.");
    clock.advance(std::chrono::seconds(10));
    engine.tick();
    EXPECT_EQ(window.boxes.size(), 1u); // once per capture

    deliver(engine, {can_frame(0x100, 0, 0)});
    EXPECT_EQ(engine.status(), "CAN data is now being received.");
    EXPECT_FALSE(engine.capture().no_data_waiting());
}

TEST_F(DeviceNoticeTest, NoDataNoticeNeverForLinNorOnceAFrameIsRetained)
{
    struct Case {
        const char* name;
        std::function<void(DeviceNoticeTest&)> arrange;
    } cases[] = {
        {"LIN", [](DeviceNoticeTest& t) { t.window.baud = 19200; }},
        {"frames retained", [](DeviceNoticeTest& t) { deliver(t.engine, {can_frame(0x100, 0, 0)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        engine.capture().begin_fed_capture();
        window.baud = 0;
        window.boxes.clear();
        report_open("open");
        engine.tick();
        c.arrange(*this);
        clock.advance(std::chrono::seconds(6));
        engine.tick();
        EXPECT_TRUE(window.boxes.empty());
        EXPECT_FALSE(engine.capture().no_data_warned());
    }
}

TEST_F(DeviceNoticeTest, AccessPromptUnlessStopped)
{
    engine.capture().hand_over().failed("USB interface is busy", true);
    engine.collect();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].caption, "Could not open USB device");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::warning);
    EXPECT_TRUE(
        window.boxes[0].text.starts_with("USB interface is busy\r\n\r\nDisconnect the selected device"));
    EXPECT_TRUE(window.boxes[0].text.ends_with("before clicking Start in the logger."));

    engine.capture().cancel();
    engine.capture().hand_over().failed("", true);
    engine.collect();
    EXPECT_EQ(window.boxes.size(), 1u);
}

} // namespace
} // namespace tvr::testing
