#include "usb/device_search.h"

#include "core/usb_ids.h"
#include "usb/usb_error.h"

#include <array>
#include <stdexcept>

namespace tvr {

Device identity(LibraryDevice& device)
{
    Device record;
    record.usb_bus = device.bus_number();
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    check(device.descriptor(vendor, product), "USB device descriptor");
    record.usb_id = make_usb_id(vendor, product);
    std::array<std::uint8_t, max_port_depth> ports{};
    const int count = device.port_numbers(ports);
    check(count, "USB port identity");
    record.ports.assign(ports.begin(), ports.begin() + count);
    return record;
}

bool matches(const Device& candidate, const Device& selected)
{
    if (candidate.usb_id != selected.usb_id || selected.ports.empty() || candidate.ports != selected.ports) {
        return false;
    }
    // Two identical loggers on the same port number of two root hubs differ only by bus; a record
    // that names its bus tells them apart. A record without one (0) matches on any bus.
    return selected.usb_bus == 0 || candidate.usb_bus == selected.usb_bus;
}

DeviceMatch find_device(UsbLibrary& library, const Device& selected)
{
    std::vector<std::shared_ptr<LibraryDevice>> list;
    check(library.devices(list), "USB enumeration");
    DeviceMatch match;
    for (const auto& device : list) {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        if (device->descriptor(vendor, product) != 0 || !is_logger_usb_id(vendor, product)) {
            continue;
        }
        if (matches(identity(*device), selected)) {
            ++match.count;
            match.device = device;
        }
    }
    return match;
}

std::unique_ptr<UsbLibrary> open_library(const LibraryOpener& opener)
{
    if (!opener) {
        throw std::runtime_error(no_usb_library_text);
    }
    std::unique_ptr<UsbLibrary> library;
    check(opener(library), "USB initialization");
    if (!library) {
        throw std::runtime_error("USB initialization: LIBUSB_ERROR_OTHER");
    }
    return library;
}

} // namespace tvr
