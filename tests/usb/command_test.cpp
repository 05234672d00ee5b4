// Identification and the start of main firmware through a command session.
#include "tests/usb/fixture.h"
#include "usb/command_session.h"
#include "usb/identification.h"
#include "usb/usb_error.h"
#include "usb/windows_usb_error.h"

namespace tvr {
namespace {

using sim::Fault;

class Command : public ::testing::Test {
protected:
    sim::Logger& bootloader()
    {
        sim::LoggerConfig config = sim::model(9);
        config.starts_in_bootloader = true;
        config.reboot_delay = std::chrono::milliseconds(1500);
        return bus.add(config);
    }
    usbsim::SimBus bus;
};

TEST_F(Command, IdentifyReadsTheIdentityOnceAndReleases)
{
    sim::Logger& logger = bus.add(sim::model(14));
    const DeviceInfo info = identify(bus.record(logger), bus.system());
    EXPECT_EQ(info, sim::model(14).main_identity);
    EXPECT_FALSE(logger.claimed());
    EXPECT_EQ(bus.contexts, 0u);

    logger.fail_next(request_identity, {Fault::timeout, Fault::none});
    EXPECT_EQ(error_text([&] { identify(bus.record(logger), bus.system()); }),
              "Identify selected device: LIBUSB_ERROR_TIMEOUT");
    logger.clear_faults();
    logger.fail_next(request_identity, {{Fault::short_reply, 4}});
    EXPECT_EQ(error_text([&] { identify(bus.record(logger), bus.system()); }),
              "Device returned an incomplete identity; mode was not changed");
    EXPECT_FALSE(logger.claimed());
}

TEST_F(Command, SessionFailures)
{
    sim::Logger& logger = bus.add(sim::model(14), 1);
    const Device selected = bus.record(logger);

    logger.set_busy(true);
    try {
        CommandSession session(selected, bus.system());
        FAIL();
    } catch (const UsbAccessUnavailable&) {
        FAIL() << "a command session has no busy rule of its own";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Access selected device; close its connection in Tunedesk or the updater: "
                               "LIBUSB_ERROR_BUSY");
    }
    EXPECT_EQ(bus.sleeps, 0u);
    logger.set_busy(false);

    bus.quirks(logger).open_result = -3;
    EXPECT_EQ(error_text([&] { CommandSession s(selected, bus.system()); }),
              "Open selected device for identification: LIBUSB_ERROR_ACCESS");
    bus.quirks(logger).open_result = 0;

    bus.add(sim::model(14), 2); // its twin on another bus
    EXPECT_EQ(error_text([&] { CommandSession s(selected, bus.system()); }),
              "Selected USB device is missing or its port is ambiguous. Scan USB again.");
    logger.unplug();
    Device gone = selected;
    gone.usb_bus = 1;
    EXPECT_EQ(error_text([&] { CommandSession s(gone, bus.system()); }),
              "Selected USB device is missing or its port is ambiguous. Scan USB again.");
}

TEST_F(Command, StartMainChecksTheBootloaderThenSendsOneRequest)
{
    sim::Logger& logger = bootloader();
    const Device record = bus.record(logger);
    const DeviceInfo expected = identify(record, bus.system());

    DeviceInfo changed = expected;
    changed.features ^= 1;
    EXPECT_EQ(error_text([&] { start_main(record, changed, bus.system()); }),
              "Bootloader identity changed; Scan USB again. No start request was sent.");
    EXPECT_EQ(logger.start_main_requests(), 0u);

    start_main(record, expected, bus.system());
    EXPECT_EQ(logger.start_main_requests(), 1u);
    const auto sent = logger.transfers().back();
    EXPECT_EQ(sent.setup.request_type, 0x00);
    EXPECT_EQ(sent.setup.value, 1);
    EXPECT_EQ(sent.setup.length, 0);
    EXPECT_EQ(sent.timeout_ms, 1000u);
    EXPECT_FALSE(logger.present());

    bus.clock.advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(logger.present());
    EXPECT_EQ(logger.usb_id(), make_usb_id(maker_vendor_id, 0x109));
}

TEST_F(Command, StartMainRefusals)
{
    sim::Logger& main = bus.add(sim::model(9));
    EXPECT_EQ(error_text([&] { start_main(bus.record(main), {}, bus.system()); }),
              "Start main is available only for a selected bootloader");

    sim::LoggerConfig config = sim::model(9);
    config.starts_in_bootloader = true;
    config.bootloader_identity.protocol = 0x01020000; // protocol 2.1 in the bootloader
    config.ports = {2};
    sim::Logger& odd = bus.add(config);
    const DeviceInfo info = identify(bus.record(odd), bus.system());
    EXPECT_EQ(error_text([&] { start_main(bus.record(odd), info, bus.system()); }),
              "Start main requires bootloader protocol 1.0.");
    EXPECT_EQ(odd.start_main_requests(), 0u);
}

TEST_F(Command, StartMainReplyFailures)
{
    sim::Logger& logger = bootloader();
    const Device record = bus.record(logger);
    const DeviceInfo expected = identify(record, bus.system());

    logger.fail_next(request_start_main, {Fault::stall});
    EXPECT_EQ(error_text([&] { start_main(record, expected, bus.system()); }),
              "Main firmware start was not confirmed; Scan USB to check mode before trying again: "
              "LIBUSB_ERROR_PIPE");
    logger.fail_next(request_start_main, {{Fault::long_reply, 2}});
    EXPECT_EQ(error_text([&] { start_main(record, expected, bus.system()); }),
              "Unexpected main firmware start response; Scan USB to check mode");
}

TEST_F(Command, WinusbDevicesUseTheirInterfacePath)
{
    sim::LoggerConfig config = sim::model(9);
    config.starts_in_bootloader = true;
    sim::Logger& logger = bus.add_winusb(config, L"path");
    const Device record = bus.winusb_record(logger);
    const DeviceInfo expected = identify(record, bus.system());
    EXPECT_EQ(bus.contexts, 0u);
    start_main(record, expected, bus.system());
    EXPECT_EQ(logger.start_main_requests(), 1u);
    EXPECT_FALSE(logger.claimed());

    // A held WinUSB device is an ordinary error here, with its Windows code; nothing waits.
    bus.clock.advance(std::chrono::seconds(3));
    logger.set_busy(true);
    try {
        identify(record, bus.system());
        FAIL();
    } catch (const UsbAccessUnavailable&) {
        FAIL() << "only a capture session turns a held device into UsbAccessUnavailable";
    } catch (const windows_usb::Error& e) {
        EXPECT_EQ(e.code, 32u);
    }
    EXPECT_EQ(bus.sleeps, 0u);
}

} // namespace
} // namespace tvr
