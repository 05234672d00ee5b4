// The two device operations of identification: read the identity, start a bootloader's main firmware.
#pragma once

#include "core/device.h"
#include "usb/usb_system.h"

namespace tvr {

// Reads the device's 12-byte identity through a CommandSession.
DeviceInfo identify(const Device& device);
DeviceInfo identify(const Device& device, const UsbSystem& system);

// Asks a bootloader to start its main firmware, after checking it still reports `expected`.
void start_main(const Device& device, const DeviceInfo& expected);
void start_main(const Device& device, const DeviceInfo& expected, const UsbSystem& system);

} // namespace tvr
