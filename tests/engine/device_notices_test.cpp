#include "fake_window.h"

#include <gtest/gtest.h>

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
        engine.devices = {Device{}, device};
        window.device_entries = {"first", "Logger"};
        engine.active = true; // as the device start leaves it
        engine.demo_session = false;
    }

    void report_open(const std::string& text)
    {
        std::lock_guard lock(engine.guard);
        engine.pending_device = 1;
        engine.pending_hardware = 7;
        engine.pending_hz = 1'000'000;
        engine.pending_integrity = true;
        engine.worker_status = text;
    }
};

TEST_F(DeviceNoticeTest, SessionReportRelabelsTheDeviceAndTakesItsRate)
{
    report_open("session text");
    engine.tick();
    EXPECT_EQ(engine.devices[1].display_label, device_label(engine.devices[1], 7));
    EXPECT_EQ(window.device_entries[1], engine.devices[1].display_label);
    EXPECT_EQ(window.device_entries[0], "first");
    EXPECT_EQ(window.selected, 1);
    EXPECT_TRUE(engine.capture_connected);
    EXPECT_EQ(engine.connected_at, clock.current);
    EXPECT_EQ(engine.tick_hz, 1'000'000u);
    EXPECT_TRUE(engine.capture_integrity);
    EXPECT_EQ(engine.status, "session text");
    EXPECT_EQ(engine.pending_device, -1);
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
    EXPECT_EQ(engine.status,
              "No CAN data received. Check Datalogging > Logging Mode in Tunedesk, CAN bitrate and wiring.");
    clock.advance(std::chrono::seconds(10));
    engine.tick();
    EXPECT_EQ(window.boxes.size(), 1u); // once per capture

    deliver(engine, {can_frame(0x100, 0, 0)});
    EXPECT_EQ(engine.status, "CAN data is now being received.");
    EXPECT_FALSE(engine.no_data_waiting);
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
        engine.active = true;
        window.baud = 0;
        window.boxes.clear();
        report_open("open");
        engine.tick();
        c.arrange(*this);
        clock.advance(std::chrono::seconds(6));
        engine.tick();
        EXPECT_TRUE(window.boxes.empty());
        EXPECT_FALSE(engine.no_data_warned);
    }
}

TEST_F(DeviceNoticeTest, AccessPromptUnlessStopped)
{
    {
        std::lock_guard lock(engine.guard);
        engine.pending_access_prompt = true;
        engine.worker_status = "USB interface is busy";
    }
    engine.collect();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].caption, "Could not open USB device");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::warning);
    EXPECT_TRUE(
        window.boxes[0].text.starts_with("USB interface is busy\r\n\r\nDisconnect the selected device"));
    EXPECT_TRUE(window.boxes[0].text.ends_with("before clicking Start in the logger."));

    engine.cancel = true;
    {
        std::lock_guard lock(engine.guard);
        engine.pending_access_prompt = true;
    }
    engine.collect();
    EXPECT_EQ(window.boxes.size(), 1u);
}

} // namespace
} // namespace tvr::testing
