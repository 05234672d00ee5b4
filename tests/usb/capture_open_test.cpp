// Opening a capture session: finding the device, the identity check, mode negotiation and the start.
#include "tests/usb/fixture.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

#include <functional>

namespace tvr {
namespace {

using sim::Fault;

struct OpenCase {
    const char* name;
    std::function<void(sim::LoggerConfig&)> configure;
    std::function<void(sim::Logger&)> inject;
    unsigned baud;
    const char* expected;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailure, ThrowsItsTextAndLeavesNothingOpen)
{
    const OpenCase& c = GetParam();
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(9);
    if (c.configure) {
        c.configure(config);
    }
    sim::Logger& logger = bus.add(config);
    if (c.inject) {
        c.inject(logger);
    }
    EXPECT_EQ(error_text([&] { Usb usb(bus.record(logger), c.baud, bus.system()); }), c.expected);
    EXPECT_FALSE(logger.claimed());
    EXPECT_EQ(bus.contexts, 0u);
}

const OpenCase open_cases[] = {
    {"BaudBeforeAnyTraffic", {}, {}, 4800, "Unsupported LIN baud rate"},
    // The library path reads the identity once.
    {"IdentityTimeout",
     {},
     [](sim::Logger& l) {
         l.fail_next(request_identity, {Fault::timeout, Fault::none});
     },
     0,
     "Read product capabilities: LIBUSB_ERROR_TIMEOUT"},
    {"IdentityShort",
     {},
     [](sim::Logger& l) {
         l.fail_next(request_identity, {{Fault::short_reply, 1}});
     },
     0,
     "Device returned an incomplete CAN logging identity"},
    {"NoCanLogging",
     [](sim::LoggerConfig& c) { c.main_identity.features = 0; },
     {},
     0,
     "The selected device/mode does not advertise CAN logging"},
    {"CapabilitiesTimeoutThrice",
     {},
     [](sim::Logger& l) {
         l.fail_next(request_capabilities, {Fault::timeout, Fault::timeout, Fault::timeout});
     },
     0,
     "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT"},
    {"CapabilitiesWrongMagic",
     {},
     [](sim::Logger& l) { l.fail_next(request_capabilities, {Fault::wrong_magic}); },
     0,
     "Unsupported capture capability reply"},
    {"LegacyWithLin",
     [](sim::LoggerConfig& c) { c.legacy = true; },
     {},
     9600,
     "LIN monitoring requires updated Sieve firmware"},
    {"LegacySextantWithLin",
     [](sim::LoggerConfig& c) {
         c = sim::model(22);
         c.legacy = true;
     },
     {},
     19200,
     "LIN monitoring requires updated Sieve firmware"},
    {"LegacySextant",
     [](sim::LoggerConfig& c) {
         c = sim::model(22);
         c.legacy = true;
     },
     {},
     0,
     "This Sextant firmware uses the older truncated logger layout. Update its logger firmware for full CAN "
     "FD "
     "capture."},
    {"NoLinFeature",
     [](sim::LoggerConfig& c) { c.capture_features = capture_feature_extended; },
     {},
     19200,
     "This device does not advertise LIN monitoring"},
    {"StartRefused",
     {},
     [](sim::Logger& l) { l.fail_next(request_capture_control, {Fault::refused}); },
     0,
     "Capture start was not acknowledged; retry manually"},
    {"StartReplyTwoBytes",
     {},
     [](sim::Logger& l) {
         l.fail_next(request_capture_control, {{Fault::short_reply, 2}});
     },
     0,
     "Capture start was not acknowledged; retry manually"},
    // The start command has one attempt.
    {"StartTimeout",
     {},
     [](sim::Logger& l) {
         l.fail_next(request_capture_control, {Fault::timeout, Fault::none});
     },
     0,
     "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT"},
    {"Busy",
     {},
     [](sim::Logger& l) { l.set_busy(true); },
     0,
     "Access selected logger device; close any active Tunedesk connection to this module: LIBUSB_ERROR_BUSY"},
    {"Unplugged",
     {},
     [](sim::Logger& l) { l.unplug(); },
     0,
     "Selected USB device is no longer present. Scan USB again."},
};

INSTANTIATE_TEST_SUITE_P(Usb, OpenFailure, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsbOpen, RefusesAnUnconfirmedBootloaderBeforeAnyTraffic)
{
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(9);
    config.starts_in_bootloader = true;
    sim::Logger& logger = bus.add(config);
    EXPECT_EQ(error_text([&] { Usb usb(bus.record(logger), 0, bus.system()); }),
              "Verify the selected device mode before starting capture.");
    EXPECT_TRUE(logger.transfers().empty());
}

TEST(UsbOpen, LibraryFailuresNameTheirStep)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    bus.init_result = -99;
    EXPECT_EQ(error_text([&] { Usb usb(bus.record(logger), 0, bus.system()); }),
              "USB initialization: LIBUSB_ERROR_OTHER");
    bus.init_result = 0;
    bus.list_result = -11;
    EXPECT_EQ(error_text([&] { Usb usb(bus.record(logger), 0, bus.system()); }),
              "USB enumeration: LIBUSB_ERROR_NO_MEM");
}

TEST(UsbOpen, TwinsOnTwoBusesAreAmbiguousUnlessTheRecordNamesItsBus)
{
    usbsim::SimBus bus;
    sim::Logger& first = bus.add(sim::model(9), 1);
    sim::Logger& second = bus.add(sim::model(9), 2);
    Device selected = bus.record(second);
    EXPECT_EQ(error_text([&] { Usb usb(selected, 0, bus.system()); }),
              "Selected USB port is ambiguous for this legacy driver; no device was opened. Use the existing "
              "WinUSB "
              "interface for exact-device capture.");
    EXPECT_EQ(first.claims() + second.claims(), 0u);

    selected.usb_bus = 2;
    Usb usb(selected, 0, bus.system());
    EXPECT_EQ(first.claims(), 0u);
    EXPECT_TRUE(second.capturing());
}

TEST(UsbOpen, ModernSessionStartsCaptureAndReleasesTheDevice)
{
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(20);
    config.timestamp_hz = 80000;
    config.capacity = 777;
    sim::Logger& logger = bus.add(config);
    // Two time-outs of the capabilities request are retried.
    logger.fail_next(request_capabilities, {Fault::timeout, Fault::timeout});

    Usb usb(bus.record(logger), 19200, bus.system());
    EXPECT_TRUE(usb.modern());
    EXPECT_EQ(usb.hardware_id(), 20u);
    EXPECT_EQ(usb.timestamp_hz(4000), 80000u);
    EXPECT_EQ(usb.info().capacity, 777u);
    EXPECT_EQ(usb.info().lost, 0u);
    EXPECT_TRUE(logger.capturing());
    EXPECT_EQ(logger.lin_baud(), 19200);
    EXPECT_FALSE(logger.claimed());
    EXPECT_EQ(bus.yields, 1u);

    const auto sent = logger.transfers();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].setup.request, request_identity);
    EXPECT_EQ(sent[0].timeout_ms, 500u);
    EXPECT_EQ(sent[3].setup.request, request_capabilities);
    EXPECT_EQ(sent[4].setup.request, request_capture_control);
    EXPECT_EQ(sent[4].setup.value, 1);
    EXPECT_EQ(sent[4].setup.index, 19200);
    EXPECT_EQ(sent[4].setup.request_type, 0x80);
}

TEST(UsbOpen, StallOnTheSecondCapabilityAttemptSelectsLegacyMode)
{
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(3));
    logger.fail_next(request_capabilities, {Fault::timeout, Fault::stall});
    Usb usb(bus.record(logger), 0, bus.system());
    EXPECT_FALSE(usb.modern());
    EXPECT_EQ(usb.info(), CaptureInfo{});
    EXPECT_EQ(usb.timestamp_hz(4000), 4000u);
    EXPECT_EQ(logger.transfer_count(request_capture_control), 0u);
    EXPECT_FALSE(logger.claimed());
}

TEST(UsbOpen, ConfirmedMainFirmwareWithBootloaderIdsCaptures)
{
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(7);
    config.main_keeps_bootloader_ids = true;
    sim::Logger& logger = bus.add(config);
    Device record = bus.record(logger);
    ASSERT_EQ(record.usb_id, bootloader_usb_id);
    record.main_confirmed = true;
    Usb usb(record, 0, bus.system());
    EXPECT_TRUE(usb.modern());
}

struct RateCase {
    unsigned hardware_id;
    const char* product;
    std::uint32_t features;
    std::uint32_t protocol;
    std::uint32_t rate;
};

class LegacyRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(LegacyRate, FollowsTheModelTable)
{
    const RateCase& c = GetParam();
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(c.hardware_id);
    config.legacy = true;
    config.product = c.product;
    config.main_identity = {c.hardware_id, c.features, c.protocol};
    sim::Logger& logger = bus.add(config);
    Usb usb(bus.record(logger), 0, bus.system());
    EXPECT_EQ(usb.timestamp_hz(4321), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Usb, LegacyRate,
    ::testing::Values(RateCase{5, "Sextant", 1, 0x20000, 250}, RateCase{5, "Sextant A", 1, 0x20000, 4000},
                      RateCase{7, "x", 1, 0x01000100, 1000}, RateCase{7, "x", 3, 0x01000100, 4000},
                      RateCase{10, "x", 3, 0x20000, 1000}, RateCase{10, "x", 1, 0x20000, 4000},
                      RateCase{15, "x", 1, 0x20000, 4000}, RateCase{23, "x", 1, 0x20000, 1000},
                      RateCase{26, "Vega 2 AWD Controller", 1, 0x20000, 4000},
                      RateCase{26, "Gearwise", 1, 0x20000, 1000}, RateCase{3, "x", 1, 0x20000, 4321}));

} // namespace
} // namespace tvr
