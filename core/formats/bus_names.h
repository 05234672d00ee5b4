// The names a file gives its buses (candump interface names, the TRC bus table), so that a conversion
// writes them back under the names they were read with.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvr {

class BusNaming {
public:
    virtual ~BusNaming() = default;
    // The name of bus `bus` (0..2) as read so far; empty when the input has not named it.
    virtual std::string_view bus_name(std::uint32_t bus) const = 0;
};

} // namespace tvr
