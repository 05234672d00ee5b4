// Discovery on Linux: the USB devices udev knows, read from sysfs attributes only, so no request
// reaches a device. Every record uses the USB library transport.
#include "usb/scan.h"

#include "core/usb_ids.h"
#include "usb/sysfs_name.h"

#include <libudev.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tvr {
namespace {

struct UdevFree {
    void operator()(udev* p) const { udev_unref(p); }
    void operator()(udev_enumerate* p) const { udev_enumerate_unref(p); }
    void operator()(udev_device* p) const { udev_device_unref(p); }
};
template <class T> using UdevPtr = std::unique_ptr<T, UdevFree>;

[[noreturn]] void fail(int error)
{
    throw std::runtime_error(std::string("Read USB device list: ") + std::strerror(error));
}

std::string attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? value : "";
}

template <class T> std::optional<T> number(const std::string& text, int base)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

std::wstring widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::optional<Device> record(udev_device* device)
{
    const char* type = udev_device_get_devtype(device);
    if (!type || std::strcmp(type, "usb_device") != 0) {
        return std::nullopt;
    }
    const auto vendor = number<std::uint16_t>(attribute(device, "idVendor"), 16);
    const auto product = number<std::uint16_t>(attribute(device, "idProduct"), 16);
    if (!vendor || !product || !is_logger_usb_id(*vendor, *product)) {
        return std::nullopt;
    }
    const std::string name = udev_device_get_sysname(device);
    Device result;
    result.usb_id = make_usb_id(*vendor, *product);
    result.ports = detail::ports_from_sysname(name).value_or(std::vector<std::uint8_t>{});
    result.usb_bus = number<std::uint8_t>(attribute(device, "busnum"), 10).value_or(0);
    result.product = attribute(device, "product");
    result.serial = attribute(device, "serial");
    if (result.serial.empty()) {
        result.serial = name;
    }
    // The kernel's name of the port chain is stable while the device stays on that port, so it
    // serves both as the device's identity across rescans and as its location.
    result.instance_id = widen(name);
    result.location_path = widen(name);
    result.display_label = device_label(result, 0);
    return result;
}

} // namespace

std::vector<Device> scan()
{
    UdevPtr<udev> context(udev_new());
    if (!context) {
        fail(errno);
    }
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        fail(errno);
    }
    if (const int rc = udev_enumerate_add_match_subsystem(enumerate.get(), "usb"); rc < 0) {
        fail(-rc);
    }
    if (const int rc = udev_enumerate_scan_devices(enumerate.get()); rc < 0) {
        fail(-rc);
    }
    std::vector<Device> devices;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device) {
            continue; // gone since the enumeration
        }
        if (auto found = record(device.get())) {
            devices.push_back(std::move(*found));
        }
    }
    return devices;
}

} // namespace tvr
