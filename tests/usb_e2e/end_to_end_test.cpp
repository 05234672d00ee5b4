// The USB layer and the engine through the real USB library: discovery, identification, the firmware
// start, modern and legacy captures, a busy interface and an unplugged logger.
#include "core/recording/recording.h"
#include "tests/engine/fake_window.h"
#include "tests/usb_e2e/emulated_bus.h"
#include "usb/identification.h"
#include "usb/scan.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace tvr::e2e {
namespace {

using sim::Fault;
using tvr::testing::FakeClock;
using tvr::testing::FakeWindow;
using tvr::testing::TempDir;

sim::LoggerConfig harrier()
{
    sim::LoggerConfig config = sim::model(9);
    config.serial = "HC0042";
    config.capacity = 8192;
    return config;
}

std::vector<Frame> numbered(std::uint32_t count)
{
    std::vector<Frame> frames(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        frames[n].id = 0x100 + n % 0x700;
        frames[n].length = 8;
        frames[n].raw_tick = n;
        std::memcpy(frames[n].data, &n, sizeof n);
    }
    return frames;
}

std::uint32_t number(const Frame& frame)
{
    std::uint32_t n = 0;
    std::memcpy(&n, frame.data, sizeof n);
    return n;
}

// Reads until `count` frames arrived or the device has nothing more.
std::vector<Frame> read_all(Usb& usb, std::size_t count)
{
    std::vector<Frame> got;
    for (int empty = 0; got.size() < count && empty < 3;) {
        const std::vector<Frame> batch = usb.read();
        empty = batch.empty() ? empty + 1 : 0;
        got.insert(got.end(), batch.begin(), batch.end());
    }
    return got;
}

// Waits on a real thread (the capture worker on real USB I/O): ticks the engine until `done`.
template <class Done> bool tick_until(Engine& engine, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.tick();
    }
    return true;
}

TEST(EndToEnd, ScanListsTheLoggerWithItsPortAndBus)
{
    sim::Logger logger(harrier());
    EmulatedBus bus;
    bus.plug(logger, 3);
    const std::vector<Device> found = scan();
    ASSERT_EQ(found.size(), 1u); // the root hub and the hub are not the maker's
    const Device& d = found[0];
    EXPECT_EQ(d.usb_id, make_usb_id(maker_vendor_id, 0x109));
    EXPECT_EQ(d.ports, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(d.usb_bus, 1);
    EXPECT_EQ(d.product, "Harrier Core");
    EXPECT_EQ(d.serial, "HC0042");
    EXPECT_EQ(d.instance_id, L"1-2.3");
    EXPECT_EQ(d.location_path, L"1-2.3");
    EXPECT_TRUE(d.interface_path.empty());
    EXPECT_FALSE(d.winusb);
    EXPECT_EQ(d.display_label, "Harrier Core  HC0042");
    EXPECT_TRUE(logger.transfers().empty()); // discovery sends nothing to the device
}

TEST(EndToEnd, LoggerWithoutSerialIsNamedByItsPort)
{
    sim::LoggerConfig config = harrier();
    config.serial.clear();
    sim::Logger logger(config);
    EmulatedBus bus;
    bus.plug(logger, 4);
    const std::vector<Device> found = scan();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, "1-2.4");
}

TEST(EndToEnd, IdentifyAndTimeOut)
{
    sim::Logger logger(harrier());
    EmulatedBus bus;
    bus.plug(logger, 3);
    const Device record = scan().at(0);
    EXPECT_EQ(identify(record), harrier().main_identity);
    EXPECT_FALSE(logger.claimed());

    // An unanswered request is given up by the library after its 500 ms.
    logger.fail_next(request_identity, {Fault::timeout});
    EXPECT_THROW(
        {
            try {
                identify(record);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Identify selected device: LIBUSB_ERROR_TIMEOUT");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(identify(record).hardware_id, 9u); // and the next request works again
}

TEST(EndToEnd, BootloaderStartsMainFirmwareAndIsConfirmedOnItsPort)
{
    sim::LoggerConfig config = harrier();
    config.starts_in_bootloader = true;
    config.reboot_delay = std::chrono::milliseconds(0);
    sim::Logger logger(config);
    EmulatedBus bus;
    bus.plug(logger, 3);

    FakeWindow window;
    FakeClock clock;
    Engine engine(window, clock);
    engine.scan_usb();
    ASSERT_EQ(engine.devices().found().size(), 1u);
    EXPECT_EQ(window.device_entries, std::vector<std::string>{"Nelvar bootloader  HC0042"});

    window.answers = {MessageAnswer::yes};
    engine.start_capture(false);
    ASSERT_TRUE(engine.boot_waiting()) << engine.status();
    EXPECT_EQ(logger.start_main_requests(), 1u);

    // The device leaves the bus and comes back on the same port as a main-firmware device.
    bus.unplug();
    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now());
    EXPECT_TRUE(engine.boot_waiting());
    bus.plug(logger, 3);
    clock.advance(std::chrono::milliseconds(500));
    engine.poll_main_firmware(clock.now());
    EXPECT_FALSE(engine.boot_waiting());
    EXPECT_EQ(engine.devices().found().at(0).usb_id, make_usb_id(maker_vendor_id, 0x109));
    EXPECT_EQ(window.device_entries, std::vector<std::string>{"Harrier Core  HC0042"});

    // Start asked for it, so the capture follows at once.
    EXPECT_TRUE(engine.active());
    ASSERT_TRUE(tick_until(engine, [&] { return engine.capture().connected(); })) << engine.status();
    EXPECT_TRUE(logger.capturing());
    engine.stop_capture();
    EXPECT_EQ(engine.status(), "Capture stopped. Captured frames are ready to export.");
}

// Discovery names a device without a serial by its port; that name must not count as a serial that
// differs from the one the device reports in the other firmware.
TEST(EndToEnd, FirmwareStartIsConfirmedWhenOnlyOneSideReportsASerial)
{
    for (const bool bootloader_has_serial : {false, true}) {
        SCOPED_TRACE(bootloader_has_serial ? "serial only in the bootloader"
                                           : "serial only in main firmware");
        sim::LoggerConfig boot_config = harrier();
        boot_config.starts_in_bootloader = true;
        sim::LoggerConfig main_config = harrier();
        (bootloader_has_serial ? main_config : boot_config).serial.clear();
        sim::Logger boot(boot_config);
        sim::Logger main(main_config);
        EmulatedBus bus;
        bus.plug(boot, 3);

        FakeWindow window;
        FakeClock clock;
        Engine engine(window, clock);
        engine.scan_usb();
        window.answers = {MessageAnswer::yes};
        ASSERT_FALSE(engine.identify_selected(true));
        ASSERT_TRUE(engine.boot_waiting()) << engine.status();

        bus.unplug();
        bus.plug(main, 3);
        clock.advance(std::chrono::milliseconds(500));
        engine.poll_main_firmware(clock.now());
        EXPECT_FALSE(engine.boot_waiting());
        EXPECT_EQ(engine.devices().found().at(0).usb_id, make_usb_id(maker_vendor_id, 0x109));
        engine.stop_capture();
    }
}

TEST(EndToEnd, ModernCaptureDeliversThousandsOfFramesInOrder)
{
    sim::Logger logger(harrier());
    EmulatedBus bus;
    bus.plug(logger, 3);
    const Device record = scan().at(0);
    {
        Usb usb(record, 0);
        ASSERT_TRUE(usb.modern());
        const std::vector<Frame> sent = numbered(5000);
        ASSERT_EQ(logger.feed(sent), 5000u);
        const std::vector<Frame> got = read_all(usb, sent.size());
        ASSERT_EQ(got.size(), sent.size());
        for (std::uint32_t n = 0; n < got.size(); ++n) {
            ASSERT_EQ(number(got[n]), n);
            ASSERT_EQ(got[n].id, sent[n].id);
        }
        EXPECT_EQ(usb.info().lost, 0u);
        usb.stop();
        EXPECT_FALSE(logger.capturing());
    }
    EXPECT_FALSE(logger.claimed());
}

TEST(EndToEnd, LegacyCapture)
{
    sim::LoggerConfig config = harrier();
    config.legacy = true;
    sim::Logger logger(config);
    EmulatedBus bus;
    bus.plug(logger, 3);
    Usb usb(scan().at(0), 0);
    EXPECT_FALSE(usb.modern());
    EXPECT_TRUE(usb.read().empty());
    logger.feed(numbered(300));
    const std::vector<Frame> got = read_all(usb, 300);
    ASSERT_EQ(got.size(), 300u);
    for (std::uint32_t n = 0; n < got.size(); ++n) {
        ASSERT_EQ(got[n].id, 0x100 + n % 0x700);
    }
}

TEST(EndToEnd, BusyInterfaceGivesTheAccessPrompt)
{
    sim::Logger logger(harrier());
    EmulatedBus bus;
    bus.plug(logger, 3);
    bus.set_claim_busy(true);
    FakeWindow window;
    FakeClock clock;
    Engine engine(window, clock);
    engine.scan_usb();
    window.selected = 0;
    engine.start_capture(false);
    ASSERT_TRUE(tick_until(engine, [&] { return !engine.active() && !engine.capture().worker_running(); }));
    ASSERT_TRUE(window.called("box Could not open USB device"));
    EXPECT_EQ(
        window.boxes.back().text.rfind("Access selected logger device; close any active Tunedesk connection "
                                       "to this module: LIBUSB_ERROR_BUSY\r\n\r\n",
                                       0),
        0u);
}

TEST(EndToEnd, UnplugMidCaptureKeepsEveryCollectedFrameInTheRecording)
{
    sim::Logger logger(harrier());
    logger.set_source(std::make_unique<sim::PatternTraffic>(3000));
    EmulatedBus bus;
    bus.plug(logger, 3);
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine(window, clock);
    engine.scan_usb();
    window.selected = 0;
    window.record = true;
    engine.capture().set_recording_path(dir / "unplug.asc");
    engine.start_capture(false);
    ASSERT_TRUE(tick_until(engine, [&] { return engine.store().size() >= 500 || !engine.active(); }))
        << engine.status();
    ASSERT_TRUE(engine.active()) << engine.status();

    bus.unplug();
    ASSERT_TRUE(tick_until(engine, [&] { return !engine.active() && !engine.capture().worker_running(); }));
    engine.tick(); // the tick after the end finishes the recording
    const bool during_transfer =
        engine.capture().capture_error() == "Selected logger USB transfer: LIBUSB_ERROR_NO_DEVICE";
    const bool between_transfers =
        engine.capture().capture_error() ==
        "Access selected logger device; close any active Tunedesk connection to this "
        "module: LIBUSB_ERROR_NO_DEVICE";
    EXPECT_TRUE(during_transfer || between_transfers) << engine.capture().capture_error();
    EXPECT_EQ(engine.status(), engine.capture().capture_error());

    const std::string text =
        tvr::testing::read_file(Recorder::part_path(engine.capture().recording_path(), 1));
    EXPECT_NE(text.find("NELVAR_STOP " + engine.capture().capture_error()), std::string::npos);
    // Every frame the window collected is in the file: one line, starting with its time, per frame.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        lines += std::isdigit(static_cast<unsigned char>(text[at])) ? 1 : 0;
        if (text.find('\n', at) == std::string::npos) {
            break;
        }
    }
    EXPECT_GE(engine.store().size(), 500u);
    EXPECT_EQ(lines, engine.store().size());
}

} // namespace
} // namespace tvr::e2e
