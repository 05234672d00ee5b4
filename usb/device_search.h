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

// Creates the library context, "USB initialization: ..." on failure (also when there is no library).
std::unique_ptr<UsbLibrary> open_library(const LibraryOpener& opener);

} // namespace tvr
