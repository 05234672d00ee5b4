// One capture session with one logger device, used by the capture worker thread only.
#pragma once

#include "core/device.h"
#include "core/frame.h"
#include "core/protocol.h"
#include "usb/usb_system.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tvr {

// The capture session with one logger (named for the link it drives): opens the device, negotiates
// modern (acknowledged batches) or legacy mode and, in modern mode, starts capture. The device is
// opened and claimed only for the duration of each operation.
class Usb {
public:
    // baud: 0 for CAN capture, 9600 or 19200 for LIN. Throws on failure; nothing stays open then.
    // A device held by another application raises UsbAccessUnavailable.
    Usb(const Device& device, unsigned baud);
    Usb(const Device& device, unsigned baud, UsbSystem system);
    ~Usb(); // best-effort stop; never throws

    Usb(const Usb&) = delete;
    Usb& operator=(const Usb&) = delete;

    // The next frames (possibly none): acknowledges the previous batch and reads the next one.
    std::vector<Frame> read();
    // Acknowledges the last batch and tells the device to stop; reads still drain what it holds.
    void stop();

    // The capture's counters; lost and lost_aux count only what was lost since the capture started.
    CaptureInfo info() const;
    // Legacy records left out of the reads so far (see tvr::decode); the capture goes on.
    std::uint64_t bad_records() const;
    bool modern() const;
    std::uint32_t hardware_id() const;
    // The tick rate of frame timestamps in Hz.
    std::uint32_t timestamp_hz(unsigned fallback) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace tvr
