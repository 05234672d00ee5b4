// One connection to one logger, over whichever transport reaches it: claim, release, control
// transfer and the start of main firmware. open_link is the one place that chooses the transport;
// the capture session and the command session see only this interface.
#pragma once

#include "core/control_transfer.h"
#include "core/device.h"
#include "usb/usb_system.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tvr {

// What a link serves. A capture claims the device for each operation and may wait while another
// application holds it; a command (identification, firmware start) claims once and fails at once.
// Their failure texts differ.
enum class LinkUse { capture, command };

// How a capture sends its identity request on a link: attempts while it times out, and the text of
// its failure.
struct IdentityRequest {
    unsigned attempts = 1;
    const char* failure_text = "";
};

class Link {
public:
    virtual ~Link() = default;

    // Opens and claims the device. Returns nothing once the device is held. For a capture, returns
    // the failure text when another application holds the device (the caller may claim again);
    // every other failure, and a held device for a command, throws with its text.
    virtual std::optional<std::string> claim() = 0;
    // Releases the claim and closes the device; does nothing when nothing is held.
    virtual void release() noexcept = 0;

    // A control transfer on endpoint 0 of the claimed device; `buffer` holds exactly setup.length
    // bytes. Returns the bytes moved, transfer_timeout, transfer_stall or another negative library
    // code. A stall without `report_stall` may throw instead (WinUSB reports it as an error).
    virtual int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms,
                         bool report_stall) = 0;
    // The start-main-firmware request on the claimed device; throws unless the device accepted it
    // with no data moved.
    virtual void start_main() = 0;

    virtual IdentityRequest capture_identity() const = 0;
};

// Finds the device on its transport (WinUSB by interface path when discovery bound it to WinUSB,
// otherwise the USB library by USB IDs and port path); nothing is claimed yet. Throws with the
// user-facing text when the device cannot be reached.
std::unique_ptr<Link> open_link(const Device& device, const UsbSystem& system, LinkUse use);

// Whether a link reaches exactly this device (WinUSB, by its interface path), so it may be opened
// as soon as it is selected. A library device is found again by its port, which is left to Start.
bool link_reaches_exactly(const Device& device);

namespace detail {
// The two transports behind open_link.
std::unique_ptr<Link> library_link(const Device& device, const UsbSystem& system, LinkUse use);
std::unique_ptr<Link> winusb_link(const Device& device, const UsbSystem& system, LinkUse use);
} // namespace detail

} // namespace tvr
