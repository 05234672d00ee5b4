#include "usb/sysfs_name.h"

#include <charconv>

namespace tvr::detail {

std::optional<std::vector<std::uint8_t>> ports_from_sysname(std::string_view name)
{
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> ports;
    const char* p = name.data() + dash + 1;
    const char* const end = name.data() + name.size();
    for (;;) {
        unsigned port = 0;
        const auto [next, ec] = std::from_chars(p, end, port);
        if (ec != std::errc{} || port > 255) {
            return std::nullopt;
        }
        ports.push_back(static_cast<std::uint8_t>(port));
        if (next == end) {
            return ports;
        }
        if (*next != '.') {
            return std::nullopt; // an interface ("1-2.3:1.0") or something else
        }
        p = next + 1;
    }
}

} // namespace tvr::detail
