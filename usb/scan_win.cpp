// On Windows the device list comes from the operating system's device tree.
#include "usb/scan.h"
#include "usb/windows_usb.h"

namespace tvr {

std::vector<Device> scan()
{
    return windows_usb::scan();
}

} // namespace tvr
