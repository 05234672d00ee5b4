#include "usb/udev_rule.h"

namespace tvr {

std::string access_denied_hint(const std::string& error_text)
{
    if (error_text.find("LIBUSB_ERROR_ACCESS") == std::string::npos) {
        return {};
    }
    return std::string("Linux denied access to the device: the device-access rule (") + udev_rule_file_name +
           ") is missing or not active yet. Install it, then unplug and reconnect the device.";
}

} // namespace tvr
