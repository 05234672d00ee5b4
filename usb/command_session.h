// A short-lived connection to one device for an identification or a start request.
#pragma once

#include "core/control_transfer.h"
#include "core/device.h"
#include "usb/usb_system.h"

#include <memory>
#include <span>

namespace tvr {

class Link;

class CommandSession {
public:
    // Opens and claims the device; throws with the transport texts. No busy-wait here.
    explicit CommandSession(const Device& device);
    CommandSession(const Device& device, const UsbSystem& system);
    ~CommandSession();

    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;

    // A device-to-host control transfer: bytes moved, transfer_timeout, transfer_stall, or another
    // negative library code.
    int read(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms);
    // The start-main-firmware request; throws unless the device accepted it with no data moved.
    void start_main();

private:
    std::unique_ptr<Link> link;
};

} // namespace tvr
