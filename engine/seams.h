// Where the engine meets files and USB. Each seam starts as the real thing; tests put failing files
// and the simulated logger here.
#pragma once

#include "core/device.h"
#include "core/formats/file_output.h"
#include "usb/scan.h"
#include "usb/usb_system.h"

#include <functional>
#include <vector>

namespace tvr {

struct Seams {
    // Recording parts and export files.
    OutputOpener recording_files = create_part_file;
    OutputOpener output_files = replace_file;
    // The transports and waits of device operations, and discovery.
    UsbSystem usb_system = default_usb_system();
    std::function<std::vector<Device>()> scan_devices = [] { return scan(); };
};

} // namespace tvr
