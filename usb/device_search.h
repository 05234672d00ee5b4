// Finding a selected device again through the USB library by its USB IDs and port path.
#pragma once

#include "core/device.h"
#include "usb/library.h"

#include <memory>

namespace tvr {

inline constexpr std::size_t max_port_depth = 8;

// The candidate record of a listed device: bus number, USB IDs, port path. Throws
// "USB device descriptor: ..." or "USB port identity: ...".
Device identity(LibraryDevice& device);

// Same USB IDs and the same non-empty port path; when the selected record names a bus (not 0),
// the same bus as well.
bool matches(const Device& candidate, const Device& selected);

struct DeviceMatch {
    int count = 0;
    std::shared_ptr<LibraryDevice> device; // the last match
};

// Lists the bus ("USB enumeration: ..."), keeps the maker's and bootloader devices and counts the
// matches of `selected`. The list is released when this returns; only the match stays referenced.
DeviceMatch find_device(UsbLibrary& library, const Device& selected);

// A build without the USB library reaches only devices bound to WinUSB.
inline constexpr const char* no_usb_library_text =
    "Selected USB device is not bound to the WinUSB driver, and this build has no libusb to reach it. "
    "Install the WinUSB driver for the device, or use a build with libusb.";

// Creates the library context, "USB initialization: ..." on failure; no_usb_library_text when the
// build has no USB library.
std::unique_ptr<UsbLibrary> open_library(const LibraryOpener& opener);

} // namespace tvr
