// Rescanning, identifying the selected device, the start-main question and the wait for the device
// to come back in main firmware, against simulated loggers.
#include "fake_window.h"
#include "sim/bus/sim_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tvr::testing {
namespace {

using sim::Fault;

class Identification : public ::testing::Test {
public:
    Identification()
    {
        engine.seams().usb_system = bus.system();
        engine.seams().scan_devices = [this] { return listed(); };
    }

    // What discovery sees now: every present library logger with its port as its location.
    std::vector<Device> listed()
    {
        std::vector<Device> out;
        for (sim::Logger* l : on_bus) {
            if (!l->present()) {
                continue;
            }
            Device d = winusb.count(l) ? bus.winusb_record(*l) : bus.record(*l);
            d.instance_id =
                L"id-" + std::to_wstring(d.ports.at(0)) + L"-" + std::to_wstring(usb_product(d.usb_id));
            d.location_path = L"port-" + std::to_wstring(d.ports.at(0));
            d.display_label = device_label(d, 0);
            out.push_back(d);
        }
        return out;
    }
    sim::Logger& add(sim::LoggerConfig config, bool through_winusb = false)
    {
        sim::Logger& l = through_winusb ? bus.add_winusb(config, L"path-" + std::to_wstring(on_bus.size()))
                                        : bus.add(config);
        on_bus.push_back(&l);
        if (through_winusb) {
            winusb.insert(&l);
        }
        return l;
    }
    static sim::LoggerConfig bootloader(unsigned hardware_id, std::uint8_t port = 1)
    {
        sim::LoggerConfig c = sim::model(hardware_id);
        c.starts_in_bootloader = true;
        c.ports = {port};
        c.serial = "SN42";
        c.reboot_delay = std::chrono::milliseconds(3000);
        return c;
    }
    // Scan, then select entry `index` as the user would, which identifies it.
    void select(int index)
    {
        window.selected = index;
        engine.identify_selected(false);
    }

    usbsim::SimBus bus;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
    std::vector<sim::Logger*> on_bus;
    std::set<sim::Logger*> winusb;
};

TEST_F(Identification, RescanKeepsTheSelectionByInstanceId)
{
    sim::LoggerConfig a = sim::model(9);
    a.ports = {1};
    sim::LoggerConfig b = sim::model(11);
    b.ports = {2};
    add(a);
    sim::Logger& second = add(b);
    engine.scan_usb();
    EXPECT_EQ(window.device_entries, (std::vector<std::string>{"Harrier Core", "Vega 5"}));
    EXPECT_EQ(window.selected, 0);
    // Library-path devices are identified only by Start: nothing was sent.
    EXPECT_EQ(engine.status(), "Device listed. This legacy USB driver identifies hardware on Start.");
    EXPECT_TRUE(second.transfers().empty());

    window.selected = 1;
    std::reverse(on_bus.begin(), on_bus.end());
    engine.scan_usb();
    EXPECT_EQ(window.selected, 0); // the same device, now listed first
    EXPECT_EQ(engine.devices().found()[0].usb_id, second.usb_id());

    window.selected = 1;
    std::vector<Device> listed = engine.devices().found();
    listed[1].instance_id = L"changed";
    engine.devices().replace(listed);
    engine.scan_usb();
    EXPECT_EQ(window.selected, 0); // not found again: entry 0

    on_bus.clear();
    engine.scan_usb();
    EXPECT_EQ(engine.status(), "No Nelvar devices found. Check power, USB and drivers.");
    EXPECT_TRUE(window.device_entries.empty());
}

TEST_F(Identification, WinusbDeviceIsIdentifiedOnSelection)
{
    sim::LoggerConfig config = sim::model(14);
    config.serial = "A7";
    add(config, true);
    engine.scan_usb();
    EXPECT_EQ(engine.status(), "Main firmware identified. Select CAN or LIN, then Start.");
    EXPECT_EQ(window.device_entries, std::vector<std::string>{"Vega 5 Extra  A7"});
}

TEST_F(Identification, FailureKeepsTheDeviceListed)
{
    sim::Logger& l = add(sim::model(14), true);
    l.fail_next(request_identity, {Fault::timeout});
    engine.scan_usb();
    EXPECT_EQ(engine.status(),
              "Device listed. Identification unavailable: Identify selected device: LIBUSB_ERROR_TIMEOUT");
    EXPECT_EQ(engine.devices().found().size(), 1u);
}

TEST_F(Identification, BootloaderWithAnotherProtocolIsNotStarted)
{
    sim::LoggerConfig config = bootloader(9);
    config.bootloader_identity.protocol = 0x01020000;
    sim::Logger& l = add(config, true);
    engine.scan_usb();
    EXPECT_EQ(engine.status(),
              "USB mode unconfirmed (protocol 2.1). Check device mode in Tunedesk or Renflash.");
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(l.start_main_requests(), 0u);
}

TEST_F(Identification, AnsweringNoChangesOnlyTheStatus)
{
    sim::Logger& l = add(bootloader(9), true);
    window.answers = {MessageAnswer::no};
    engine.scan_usb();
    EXPECT_EQ(engine.status(), "Selected device is in bootloader mode.");
    ASSERT_EQ(window.boxes.size(), 1u);
    const Message& box = window.boxes[0];
    EXPECT_EQ(box.caption, "Start main firmware?");
    EXPECT_EQ(
        box.text,
        "Harrier Core (bootloader)  SN42 is in bootloader mode.\r\n\r\nStart its installed main firmware? "
        "This starts normal device operation.\r\n\r\nClick Start afterward to capture.");
    EXPECT_EQ(box.icon, MessageIcon::question);
    EXPECT_EQ(box.buttons, MessageButtons::yes_no);
    EXPECT_TRUE(box.default_no);
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_EQ(l.start_main_requests(), 0u);
}

TEST_F(Identification, StartedDeviceIsConfirmedOnItsPortAndCaptureFollows)
{
    sim::Logger& l = add(bootloader(9));
    engine.scan_usb();
    window.selected = 0;
    window.answers = {MessageAnswer::yes};
    engine.start_capture(false); // Start on a bootloader identifies it and offers the firmware start
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(window.boxes.back().text.substr(window.boxes.back().text.size() - 61),
              "Capture begins once the selected device returns in main mode.");
    EXPECT_EQ(l.start_main_requests(), 1u);
    EXPECT_TRUE(engine.boot_waiting());
    EXPECT_TRUE(window.called("start_firmware_timer"));
    EXPECT_EQ(engine.status(), "Start request sent. Waiting for main firmware on the same USB port...");

    // While waiting, rescans and identifications do nothing.
    engine.scan_usb();
    EXPECT_EQ(engine.devices().found().size(), 1u);

    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now()); // the device is still away
    EXPECT_TRUE(engine.boot_waiting());

    bus.clock.advance(std::chrono::milliseconds(3000)); // it comes back in main firmware
    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now());
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_TRUE(window.called("stop_firmware_timer"));
    EXPECT_EQ(engine.devices().found()[0].usb_id, make_usb_id(maker_vendor_id, 0x109));
    EXPECT_EQ(window.device_entries, std::vector<std::string>{"Harrier Core  SN42"});
    EXPECT_EQ(window.selected, 0);
    // The automatic capture started right away.
    EXPECT_TRUE(engine.active());
    EXPECT_EQ(engine.status(), "Opening selected device...");
    engine.stop_capture();
    EXPECT_TRUE(engine.capture().connected());
}

TEST_F(Identification, ReturnWithAnotherModelIsNeverConfirmed)
{
    sim::Logger& boot = add(bootloader(9, 3));
    engine.scan_usb();
    window.selected = 0;
    engine.identify_selected(true);
    ASSERT_TRUE(engine.boot_waiting());

    sim::LoggerConfig other = sim::model(10); // a different model on the same port
    other.ports = {3};
    add(other);
    boot.unplug();
    for (int i = 1; i <= 29; ++i) {
        clock.advance(std::chrono::milliseconds(500));
        engine.poll_main_firmware(clock.now());
        EXPECT_TRUE(engine.boot_waiting()) << i;
    }
    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now());
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_EQ(engine.status(),
              "Main firmware has not been confirmed on the selected USB port. Scan USB to check; no "
              "start request was repeated.");
    EXPECT_EQ(boot.start_main_requests(), 1u);
    EXPECT_FALSE(engine.active());
}

TEST_F(Identification, ReturnWithoutSerialIsAccepted)
{
    sim::LoggerConfig config = bootloader(9);
    sim::Logger& boot = add(config, true);
    engine.scan_usb();
    window.selected = 0;
    engine.identify_selected(false);
    ASSERT_TRUE(engine.boot_waiting());

    // The same model comes back on the same port without reporting a serial.
    boot.unplug();
    sim::LoggerConfig back = sim::model(9);
    back.ports = {1};
    add(back, true);
    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now());
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_EQ(engine.status(), "Main firmware confirmed on the selected USB port. Click Start to capture.");
    EXPECT_FALSE(engine.active()); // Start was not what asked for the firmware start
}

TEST_F(Identification, RefusedStartRequestLeavesNoWait)
{
    sim::Logger& l = add(bootloader(9), true);
    l.fail_next(request_start_main, {Fault::stall});
    engine.scan_usb();
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_EQ(engine.status(), "Main firmware start was not confirmed; Scan USB to check mode before trying "
                               "again (Windows USB error 31)");
}

} // namespace
} // namespace tvr::testing
