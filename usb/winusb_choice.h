// Which transport reaches a device record.
#pragma once

#include "core/device.h"
#include "usb/usb_system.h"

#include <stdexcept>

namespace tvr::detail {

// Discovery marks devices bound to WinUSB that have an interface path; everything else goes
// through the USB library, found again by USB IDs and port path.
inline bool uses_winusb(const Device& device)
{
    return device.winusb;
}

// The interface path of a WinUSB record, checked before anything is opened.
inline const std::wstring& winusb_path(const Device& device, const UsbSystem& system)
{
    if (device.interface_path.empty()) {
        throw std::runtime_error("Selected USB interface has no path. Scan USB again.");
    }
    if (!system.open_winusb) {
        throw std::runtime_error(
            "Selected USB interface needs the WinUSB driver, which this system lacks. Scan USB again.");
    }
    return device.interface_path;
}

} // namespace tvr::detail
