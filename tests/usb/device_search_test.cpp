// Finding a device again through the USB library, the kernel's port names, and the error texts.
#include "tests/usb/fixture.h"
#include "usb/device_search.h"
#include "usb/identification.h"
#include "usb/sysfs_name.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

namespace tvr {
namespace {

Device record(std::uint32_t usb_id, std::vector<std::uint8_t> ports, std::uint8_t bus = 0)
{
    Device d;
    d.usb_id = usb_id;
    d.ports = std::move(ports);
    d.usb_bus = bus;
    return d;
}

TEST(DeviceSearch, MatchRules)
{
    const std::uint32_t logger = make_usb_id(maker_vendor_id, 0x109);
    const Device candidate = record(logger, {2, 3}, 4);
    struct Case {
        Device selected;
        bool match;
    } cases[] = {
        {record(logger, {2, 3}), true},             // no bus named: any bus
        {record(logger, {2, 3}, 4), true},          // same bus
        {record(logger, {2, 3}, 1), false},         // the twin on another root hub
        {record(logger, {2}), false},               // a prefix of the path
        {record(logger, {2, 3, 1}), false},         // a longer path
        {record(logger, {}), false},                // an empty path never matches
        {record(bootloader_usb_id, {2, 3}), false}, // other IDs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(candidate, c.selected), c.match);
    }
    EXPECT_FALSE(matches(record(logger, {}), record(logger, {})));
}

TEST(DeviceSearch, CountsMatchesAndSkipsDevicesItCannotDescribe)
{
    usbsim::SimBus bus;
    sim::Logger& a = bus.add(sim::model(9), 1);
    sim::Logger& b = bus.add(sim::model(9), 2);
    const UsbSystem system = bus.system();
    auto library = open_library(system.open_library);

    DeviceMatch match = find_device(*library, bus.record(a));
    EXPECT_EQ(match.count, 2);

    bus.quirks(a).descriptor_result = -1;
    match = find_device(*library, bus.record(a));
    EXPECT_EQ(match.count, 1);
    EXPECT_EQ(match.device->bus_number(), 2);

    bus.quirks(b).ports_result = -8; // deeper than eight levels
    EXPECT_EQ(error_text([&] { find_device(*library, bus.record(a)); }),
              "USB port identity: LIBUSB_ERROR_OVERFLOW");
}

TEST(DeviceSearch, IdentityOfAListedDevice)
{
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(12);
    config.ports = {1, 4, 2};
    sim::Logger& logger = bus.add(config, 3);
    const UsbSystem system = bus.system();
    auto library = open_library(system.open_library);
    std::vector<std::shared_ptr<LibraryDevice>> list;
    ASSERT_EQ(library->devices(list), 0);
    ASSERT_EQ(list.size(), 1u);
    const Device d = identity(*list[0]);
    EXPECT_EQ(d.usb_bus, 3);
    EXPECT_EQ(d.usb_id, logger.usb_id());
    EXPECT_EQ(d.ports, (std::vector<std::uint8_t>{1, 4, 2}));
}

// A build without libusb (the Windows cross build) says why a device it cannot reach is out of reach.
TEST(DeviceSearch, NoLibrarySaysTheBuildReachesOnlyWinusbDevices)
{
    EXPECT_EQ(
        error_text([] { open_library({}); }),
        "Selected USB device is not bound to the WinUSB driver, and this build has no libusb to reach it. "
        "Install the WinUSB driver for the device, or use a build with libusb.");
    usbsim::SimBus bus;
    sim::Logger& logger = bus.add(sim::model(9));
    UsbSystem system = bus.system();
    system.open_library = {};
    EXPECT_EQ(error_text([&] { Usb usb(bus.record(logger), 0, system); }), no_usb_library_text);
    EXPECT_EQ(error_text([&] { identify(bus.record(logger), system); }), no_usb_library_text);
}

TEST(Check, NamesTheLibraryCode)
{
    EXPECT_NO_THROW(check(0, "x"));
    EXPECT_NO_THROW(check(12, "x"));
    EXPECT_EQ(error_text([] { check(-7, "Selected logger USB transfer"); }),
              "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT");
    EXPECT_EQ(error_text([] { check(-9, "t"); }), "t: LIBUSB_ERROR_PIPE");
}

TEST(SysfsName, PortsFromTheKernelName)
{
    using Ports = std::vector<std::uint8_t>;
    EXPECT_EQ(detail::ports_from_sysname("1-2.3"), Ports({2, 3}));
    EXPECT_EQ(detail::ports_from_sysname("3-1"), Ports({1}));
    EXPECT_EQ(detail::ports_from_sysname("2-1.4.1.2.3.4.5"), Ports({1, 4, 1, 2, 3, 4, 5}));
    for (const char* bad : {"usb1", "1-2.3:1.0", "1-", "-2", "1-2..3", "1-256", "1-2.x"}) {
        EXPECT_FALSE(detail::ports_from_sysname(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace tvr
