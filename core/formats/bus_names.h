// The names a file gives its buses (candump interface names, the TRC bus table), so that a conversion
// writes them back under the names they were read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

class BusNaming {
public:
    virtual ~BusNaming() = default;
    // The name of bus `bus` (0..63) as read so far; empty when the input has not named it.
    virtual std::string_view bus_name(std::uint32_t bus) const = 0;
};

// The name a writer gives bus `bus`: the one `names` gives when a line can carry it (1 to `max_size`
// bytes, no spaces or control characters, which would make the line unreadable), else "canN".
inline std::string writable_bus_name(const BusNaming* names, std::uint32_t bus, std::size_t max_size)
{
    const std::string_view given = names ? names->bus_name(bus) : std::string_view{};
    bool usable = !given.empty() && given.size() <= max_size;
    for (char c : given)
        usable = usable && static_cast<unsigned char>(c) > ' ';
    if (usable)
        return std::string(given);
    std::string fallback = "can";
    fallback += std::to_string(bus);
    return fallback;
}

} // namespace tvr
