// The kernel's name of a USB device, "<bus>-<port>.<port>...", for example "1-2.3".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tvr::detail {

// The port numbers from the root hub down ({2, 3} for "1-2.3"); nothing for a root hub ("usb1")
// or a name that is not of this form. Ports above 255 cannot be a USB port number.
std::optional<std::vector<std::uint8_t>> ports_from_sysname(std::string_view name);

} // namespace tvr::detail
