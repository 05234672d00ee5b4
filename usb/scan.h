// Discovery: the maker's devices and bootloaders present on USB, without any USB traffic.
#pragma once

#include "core/device.h"

#include <vector>

namespace tvr {

// In the order the operating system enumerates them; no sorting, no removal of duplicates.
// On Linux the records come from udev and always use the USB library transport.
std::vector<Device> scan();

} // namespace tvr
