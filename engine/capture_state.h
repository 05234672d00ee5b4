// What the window's features ask of the capture: whether one runs (or a device is starting), its
// device-side loss, what an export of its frames writes about it, and the status text.
#pragma once

#include <cstdint>
#include <string>

namespace tvr {

class CaptureState {
public:
    virtual bool active() const = 0;
    // A firmware start was requested and the device is not back yet.
    virtual bool boot_waiting() const = 0;
    // Frames the device reports lost in the running or last capture.
    virtual std::uint32_t dropped() const = 0;
    // The demo runs with the transport protocols' traffic.
    virtual bool transport_demo() const = 0;
    // Wall-clock time of time zero in nanoseconds since 1970 UTC; 0 when unknown.
    virtual std::int64_t start_unix_ns() const = 0;
    // Every retained frame's direction is known.
    virtual bool directions() const = 0;
    virtual const std::string& status() const = 0;

protected:
    ~CaptureState() = default;
};

} // namespace tvr
