#include "core/frame.h"

#include <stdexcept>

namespace tvr {

namespace {

bool valid_fd_length(unsigned length)
{
    switch (length) {
    case 12:
    case 16:
    case 20:
    case 24:
    case 32:
    case 48:
    case 64:
        return true;
    default:
        return length <= 8;
    }
}

// Inline in both callers, so that validate() costs no extra call per frame written.
inline const char* fault_of(const Frame& f)
{
    if (f.bus >= trace_bus_count || f.id > 0x1FFFFFFF || f.length > 64 ||
        (f.flags & frame_flags_must_be_zero))
        return "Invalid capture frame";
    if (f.dlc != 0 && (f.dlc < 9 || f.dlc > 15 || f.length != 8 || (f.flags & (LIN | FD))))
        return "Invalid classic CAN length code";
    if (f.flags & LIN) {
        if (f.bus > 1 || f.id > 63 || f.length > 8 || (f.flags & (Extended | FD | BRS | ESI | RTR)))
            return "Invalid LIN frame";
        return nullptr;
    }
    if (!(f.flags & Extended) && f.id > 0x7FF)
        return "CAN ID requires an explicit extended flag";
    if (f.flags & FD) {
        if (f.flags & RTR)
            return "CAN FD cannot be RTR";
        if (!valid_fd_length(f.length))
            return "Invalid CAN FD payload length";
        return nullptr;
    }
    if (f.length > 8 || (f.flags & (BRS | ESI)))
        return "Invalid classic CAN flags/length";
    return nullptr;
}

} // namespace

const char* frame_fault(const Frame& f)
{
    return fault_of(f);
}

void validate(const Frame& f)
{
    if (const char* fault = fault_of(f))
        throw std::runtime_error(fault);
}

void Timeline::append(Frame& frame)
{
    if (!started) {
        frame.time = elapsed;
    } else {
        auto delta = static_cast<std::int32_t>(frame.raw_tick - last_raw);
        if (delta < 0)
            throw std::runtime_error(
                "Device timestamp moved backwards; start a new capture after a device reset");
        elapsed += static_cast<std::uint64_t>(delta);
        frame.time = elapsed;
    }
    last_raw = frame.raw_tick;
    started = true;
}

} // namespace tvr
