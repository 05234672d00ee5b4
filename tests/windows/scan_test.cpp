// Discovery through the Windows device tree, fed with trees the tests build.
#include "fake_device_tree.h"
#include "usb/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvr {
namespace {

using namespace std::string_literals;
using test::FakeDevice;
using test::FakeInterface;
using test::FakeTree;
using test::FakeValue;
using test::wide;

const std::wstring winusb_guid = L"{6B5C0E0F-2B4A-4F1E-9D43-5A4BE4B0A0C1}";
const std::wstring other_guid = L"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
const std::wstring logger_id = L"USB\\VID_33D7&PID_0109\\SN0042";
const std::wstring logger_path = L"\\\\?\\usb#vid_33d7&pid_0109#sn0042#" + winusb_guid;

// A logger bound to WinUSB with everything in place.
FakeDevice winusb_logger()
{
    FakeDevice device;
    device.instance_id = logger_id;
    device.key_values[L"DeviceInterfaceGUIDs"] = wide(REG_MULTI_SZ, winusb_guid + L"\0"s);
    device.service = wide(REG_SZ, L"WinUSB");
    device.location_paths = wide(
        REG_MULTI_SZ, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)\0ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)\0"s);
    device.bus_description = wide(DEVPROP_TYPE_STRING, L"Nelvar Harrier");
    return device;
}

std::vector<Device> scan_tree(FakeTree& tree)
{
    std::vector<Device> devices = windows_usb::scan(tree.calls());
    EXPECT_EQ(tree.open_sets, 0) << "device sets left open";
    EXPECT_EQ(tree.open_keys, 0) << "registry keys left open";
    return devices;
}

TEST(WindowsScan, WinusbLoggerGetsEveryField)
{
    FakeTree tree;
    tree.devices = {winusb_logger()};
    // The interface reports its device's instance ID in lower case.
    tree.interfaces = {{winusb_guid, L"usb\\vid_33d7&pid_0109\\sn0042", logger_path, std::nullopt}};
    const std::vector<Device> devices = scan_tree(tree);
    ASSERT_EQ(devices.size(), 1u);
    const Device& d = devices[0];
    EXPECT_EQ(d.usb_id, make_usb_id(0x33D7, 0x0109));
    EXPECT_EQ(d.instance_id, logger_id);
    EXPECT_EQ(d.interface_path, logger_path);
    EXPECT_TRUE(d.winusb);
    EXPECT_EQ(d.location_path, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)");
    EXPECT_EQ(d.ports, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(d.product, "Nelvar Harrier");
    EXPECT_EQ(d.serial, "SN0042");
    EXPECT_EQ(d.display_label, "Nelvar Harrier  SN0042");
    EXPECT_EQ(d.usb_bus, 0);
    EXPECT_FALSE(d.main_confirmed);
}

TEST(WindowsScan, OnlyTheMakersDevicesAndBootloadersAreListedInEnumerationOrder)
{
    const std::vector<std::wstring> ids = {
        L"usb\\vid_33d7&pid_0001\\lower",        // listed: the pattern ignores case
        L"USB\\VID_33D7&PID_0001&MI_00\\7&1&0",  // interface of a composite device
        L"USB\\VID_1CBE&PID_00FF\\5&2A&0&3",     // listed: the bootloader
        L"USB\\VID_1CBE&PID_0001\\5&2A&0&4",     // other product of the bootloader's vendor
        L"USB\\VID_0403&PID_6001\\FTDI1",        // another maker
        L"HID\\VID_33D7&PID_0001\\7&1",          // not enumerated by the USB bus
        L"USB\\VID_33D7&PID_001\\short",         // three-digit product ID
        L"USB\\VID_33D7&PID_0001",               // no instance part
        L"USB\\VID_33D7&PID_0002&REV_0100\\rev", // listed: extra text after the IDs
        L"USB\\ROOT_HUB30\\4&1",
        L"",                                                   // instance ID unreadable
        L"usb\\vid_33d7&pid_0001\\lower",                      // listed again: seen twice by the system
        L"USB\\VID_33D7&PID_0003\\" + std::wstring(200, L'X'), // longer than the ID buffer
    };
    FakeTree tree;
    for (const std::wstring& id : ids) {
        FakeDevice device;
        device.instance_id = id;
        tree.devices.push_back(device);
    }
    std::vector<std::wstring> listed;
    std::vector<std::string> serials;
    for (const Device& d : scan_tree(tree)) {
        listed.push_back(d.instance_id);
        serials.push_back(d.serial);
        EXPECT_FALSE(d.winusb);
        EXPECT_TRUE(d.interface_path.empty());
        EXPECT_TRUE(d.ports.empty());
    }
    EXPECT_EQ(listed, (std::vector<std::wstring>{ids[0], ids[2], ids[8], ids[11]}));
    EXPECT_EQ(serials, (std::vector<std::string>{"lower", "5&2A&0&3", "rev", "lower"}));
}

TEST(WindowsScan, InterfacePathRules)
{
    struct Case {
        const char* name;
        void (*change)(FakeDevice&, std::vector<FakeInterface>&);
        std::wstring path;
        bool winusb;
    };
    const std::wstring second_path = L"\\\\?\\usb#second";
    const Case cases[] = {
        {"GUID in the single-string value",
         [](FakeDevice& d, auto&) {
             d.key_values.clear();
             d.key_values[L"DeviceInterfaceGUID"] = wide(REG_SZ, winusb_guid);
         },
         logger_path, true},
        {"plural value first, then the singular one",
         [](FakeDevice& d, auto&) {
             d.key_values[L"DeviceInterfaceGUIDs"] = wide(REG_MULTI_SZ, other_guid + L"\0"s);
             d.key_values[L"DeviceInterfaceGUID"] = wide(REG_SZ, winusb_guid);
         },
         logger_path, true},
        {"unparsable GUID skipped",
         [](FakeDevice& d, auto&) {
             d.key_values[L"DeviceInterfaceGUIDs"] =
                 wide(REG_MULTI_SZ, L"not-a-guid\0"s + winusb_guid + L"\0"s);
         },
         logger_path, true},
        {"multi-string ends at its first empty string",
         [](FakeDevice& d, auto&) {
             d.key_values[L"DeviceInterfaceGUIDs"] = wide(REG_MULTI_SZ, L"\0"s + winusb_guid + L"\0"s);
         },
         L"", false},
        {"value of another type",
         [](FakeDevice& d, auto&) { d.key_values[L"DeviceInterfaceGUIDs"].type = REG_BINARY; }, L"", false},
        {"value reported empty",
         [](FakeDevice& d, auto&) { d.key_values[L"DeviceInterfaceGUIDs"].reported_size = 0; }, L"", false},
        {"value above the size limit",
         [](FakeDevice& d, auto&) { d.key_values[L"DeviceInterfaceGUIDs"].reported_size = 0x100001; }, L"",
         false},
        {"WinUSB service without interface GUIDs", [](FakeDevice& d, auto&) { d.key_values.clear(); }, L"",
         false},
        {"hardware key does not open", [](FakeDevice& d, auto&) { d.key_opens = false; }, L"", false},
        {"bound to another driver", [](FakeDevice& d, auto&) { d.service = wide(REG_SZ, L"usbccgp"); },
         logger_path, false},
        {"service name compared ignoring case",
         [](FakeDevice& d, auto&) { d.service = wide(REG_SZ, L"winusb"); }, logger_path, true},
        {"service property absent", [](FakeDevice& d, auto&) { d.service.reset(); }, logger_path, false},
        {"interface of another device only",
         [](FakeDevice&, auto& interfaces) { interfaces[0].owner = L"USB\\VID_33D7&PID_0109\\SN0043"; }, L"",
         false},
        {"detail above the size limit: next interface of the device",
         [](FakeDevice&, auto& interfaces) {
             interfaces[0].reported_size = 0x100001;
             interfaces.push_back({winusb_guid, logger_id, L"\\\\?\\usb#second", std::nullopt});
         },
         second_path, true},
        {"first matching interface wins",
         [](FakeDevice&, auto& interfaces) {
             interfaces.insert(interfaces.begin(),
                               {winusb_guid, L"USB\\VID_33D7&PID_0109\\OTHER", L"x", std::nullopt});
             interfaces.push_back({winusb_guid, logger_id, L"\\\\?\\usb#second", std::nullopt});
         },
         logger_path, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree;
        tree.devices = {winusb_logger()};
        tree.interfaces = {{winusb_guid, logger_id, logger_path, std::nullopt}};
        c.change(tree.devices[0], tree.interfaces);
        const std::vector<Device> devices = scan_tree(tree);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].interface_path, c.path);
        EXPECT_EQ(devices[0].winusb, c.winusb);
    }
}

TEST(WindowsScan, PortPathFromTheFirstLocationPath)
{
    struct Case {
        std::optional<FakeValue> location;
        std::vector<std::uint8_t> ports;
    };
    FakeValue huge = wide(REG_MULTI_SZ, L"#USB(1)\0"s);
    huge.reported_size = 0x100001;
    const Case cases[] = {
        {wide(REG_MULTI_SZ, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)\0#USB(9)\0"s), {2, 3}},
        {wide(REG_MULTI_SZ, L"PCIROOT(0)#USBROOT(0)#USB(300)#USB(4)\0"s), {4}},
        {wide(REG_MULTI_SZ, L"PCIROOT(0)#USBROOT(0)#usb(255)#USB(256)#USB(0007)\0"s), {255, 7}},
        {wide(REG_MULTI_SZ, L"#USB(99999999999999999999)#USB(1)\0"s), {1}},
        {wide(REG_MULTI_SZ, L"ACPI(_SB_)#ACPI(PCI0)\0"s), {}},
        {std::nullopt, {}}, // absent: the library transport can never match it
        {huge, {}},
    };
    for (const Case& c : cases) {
        FakeTree tree;
        tree.devices = {winusb_logger()};
        tree.devices[0].location_paths = c.location;
        const std::vector<Device> devices = scan_tree(tree);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].ports, c.ports);
        if (!c.location || c.location->reported_size) {
            EXPECT_TRUE(devices[0].location_path.empty());
        }
    }
}

TEST(WindowsScan, ProductNeedsAStringPropertyWithinTheLimit)
{
    struct Case {
        std::optional<FakeValue> description;
        std::string product;
        std::string label;
    };
    FakeValue list = wide(DEVPROP_TYPE_STRING_LIST, L"Nelvar Harrier\0"s);
    FakeValue huge = wide(DEVPROP_TYPE_STRING, L"Nelvar Harrier");
    huge.reported_size = 0x100001;
    const Case cases[] = {
        {wide(DEVPROP_TYPE_STRING, L"Pr\u00fcfbox \u00b5C"),
         "Pr\xc3\xbc"
         "fbox \xc2\xb5"
         "C",
         "Pr\xc3\xbc"
         "fbox \xc2\xb5"
         "C  SN0042"},
        {wide(DEVPROP_TYPE_STRING, L"Nelvar Benchbox"), "Nelvar Benchbox", "Benchbox  SN0042"},
        {list, "", "Nelvar USB device (identify on Start)  SN0042"},
        {huge, "", "Nelvar USB device (identify on Start)  SN0042"},
        {std::nullopt, "", "Nelvar USB device (identify on Start)  SN0042"},
    };
    for (const Case& c : cases) {
        FakeTree tree;
        tree.devices = {winusb_logger()};
        tree.devices[0].bus_description = c.description;
        const std::vector<Device> devices = scan_tree(tree);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].product, c.product);
        EXPECT_EQ(devices[0].display_label, c.label);
    }
}

TEST(WindowsScan, UnreadableDeviceListIsTheOnlyError)
{
    FakeTree tree;
    tree.list_error = ERROR_ACCESS_DENIED;
    try {
        windows_usb::scan(tree.calls());
        FAIL() << "no error";
    } catch (const windows_usb::Error& e) {
        EXPECT_STREQ(e.what(), "Read Windows USB device list (Windows USB error 5)");
        EXPECT_EQ(e.code, 5u);
    }
}

TEST(WindowsScan, RealDeviceTreeIsReadWithoutError)
{
    // The emulator lists no USB devices; a real system lists only loggers.
    std::vector<Device> devices;
    ASSERT_NO_THROW(devices = scan());
    for (const Device& d : devices) {
        EXPECT_TRUE(is_logger_usb_id(usb_vendor(d.usb_id), usb_product(d.usb_id)));
    }
}

} // namespace
} // namespace tvr
