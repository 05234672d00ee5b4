// The one primitive every transport offers and the simulated logger answers: a vendor control
// transfer on endpoint 0.
#pragma once

#include <cstdint>
#include <span>

namespace tvr {

// Outcomes other than a byte count. Same values as the USB library's error codes.
inline constexpr int transfer_timeout = -7;
inline constexpr int transfer_stall = -9;

struct ControlSetup {
    std::uint8_t request_type = 0x80; // 0x80 device-to-host read, 0x00 host-to-device command
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0; // wLength; the buffer holds at least this many bytes
};

// Something that answers control transfers: a real device behind a transport, or the simulator.
// transfer() returns the number of bytes moved into (or out of) `buffer`, transfer_timeout or
// transfer_stall, or another negative USB library code; it may throw for failures that have their
// own text.
class ControlEndpoint {
public:
    virtual ~ControlEndpoint() = default;
    virtual int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms) = 0;
};

} // namespace tvr
