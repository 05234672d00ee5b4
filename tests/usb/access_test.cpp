// The claim of a capture session's device: busy-wait, access denied, and the WinUSB transport.
#include "tests/usb/fixture.h"
#include "usb/usb.h"
#include "usb/usb_error.h"
#include "usb/windows_usb_error.h"

namespace tvr {
namespace {

using sim::Fault;

TEST(UsbAccess, OpeningDoesNotWaitForABusyDevice)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    logger.busy_claims(1);
    EXPECT_THROW(Usb(bus.record(logger), 0, bus.system()), UsbAccessUnavailable);
    EXPECT_EQ(bus.sleeps, 0u);
}

TEST(UsbAccess, ReadWaitsUpToOneSecondInFiveMillisecondSteps)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    Usb usb(bus.record(logger), 0, bus.system());

    logger.busy_claims(3);
    usb.read();
    EXPECT_EQ(bus.sleeps, 3u);

    bus.sleeps = 0;
    logger.set_busy(true);
    const auto started = bus.clock.now();
    try {
        usb.read();
        FAIL() << "a held device must not be read";
    } catch (const UsbAccessUnavailable& e) {
        EXPECT_STREQ(e.what(),
                     "Access selected logger device; close any active Tunedesk connection to this module: "
                     "LIBUSB_ERROR_BUSY");
    }
    EXPECT_EQ(bus.clock.now() - started, std::chrono::seconds(1));
    EXPECT_EQ(bus.sleeps, 200u);
}

TEST(UsbAccess, AccessDeniedCountsAsHeldAndOtherOpenErrorsAreFailures)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    bus.quirks(logger).open_result = -3;
    EXPECT_THROW(Usb(bus.record(logger), 0, bus.system()), UsbAccessUnavailable);
    bus.quirks(logger).open_result = -1;
    try {
        Usb usb(bus.record(logger), 0, bus.system());
        FAIL();
    } catch (const UsbAccessUnavailable&) {
        FAIL() << "an I/O error is not a busy device";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Access selected logger device; close any active Tunedesk connection to this module: "
                     "LIBUSB_ERROR_IO");
    }
}

TEST(UsbAccess, EveryOperationClaimsAnewAndYieldsAfterRelease)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    {
        Usb usb(bus.record(logger), 0, bus.system());
        usb.read();
        usb.read();
        usb.stop();
        EXPECT_EQ(logger.claims(), 4u);
        EXPECT_EQ(bus.yields, 4u);
    }
    EXPECT_EQ(logger.claims(), 5u); // the teardown
    EXPECT_FALSE(logger.claimed());
    EXPECT_EQ(bus.contexts, 0u);
}

class UsbWinusb : public ::testing::Test {
protected:
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add_winusb(sim::model(20), L"\\\\?\\usb#vid_33d7&pid_0114#1#{guid}");
};

TEST_F(UsbWinusb, CapturesThroughTheInterfacePath)
{
    logger.fail_next(request_identity, {Fault::timeout, Fault::timeout}); // retried on WinUSB
    Usb usb(bus.winusb_record(logger), 0, bus.system());
    EXPECT_TRUE(usb.modern());
    EXPECT_EQ(bus.contexts, 0u); // the USB library is never used
    logger.feed(can_frame(0x42));
    EXPECT_EQ(usb.read().size(), 1u);
    EXPECT_FALSE(logger.claimed());
}

TEST_F(UsbWinusb, StalledCapabilitiesAreReportedAsLegacy)
{
    sim::LoggerConfig config = sim::model(3);
    config.legacy = true;
    sim::Logger& legacy = bus.add_winusb(config, L"legacy");
    Usb usb(bus.winusb_record(legacy), 0, bus.system());
    EXPECT_FALSE(usb.modern());
}

TEST_F(UsbWinusb, HeldDeviceCodesBecomeAccessUnavailable)
{
    Usb usb(bus.winusb_record(logger), 0, bus.system());
    for (unsigned long code : {5ul, 32ul, 170ul}) {
        bus.winusb_busy_code = code;
        logger.busy_claims(2);
        bus.sleeps = 0;
        usb.read();
        EXPECT_EQ(bus.sleeps, 2u) << code;
    }
    logger.set_busy(true);
    bus.winusb_busy_code = 32;
    EXPECT_EQ(error_text([&] { usb.read(); }), "Access selected logger device (another application may be "
                                               "using this module) (Windows USB error 32)");
    bus.winusb_busy_code = 31;
    bus.sleeps = 0;
    try {
        usb.read();
        FAIL();
    } catch (const windows_usb::Error& e) {
        EXPECT_EQ(e.code, 31u);
        EXPECT_EQ(bus.sleeps, 0u); // not a held device: no waiting
    }
}

TEST_F(UsbWinusb, RecordWithoutPathIsRefusedBeforeAnyTraffic)
{
    Device record = bus.winusb_record(logger);
    record.interface_path.clear();
    EXPECT_EQ(error_text([&] { Usb usb(record, 0, bus.system()); }),
              "Selected USB interface has no path. Scan USB again.");
    EXPECT_TRUE(logger.transfers().empty());
}

} // namespace
} // namespace tvr
