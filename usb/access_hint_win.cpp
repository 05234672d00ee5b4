#include "usb/udev_rule.h"

namespace tvr {

// Windows has no device-access rule; the prompt's own advice covers a refused device.
std::string access_denied_hint(const std::string&)
{
    return {};
}

} // namespace tvr
