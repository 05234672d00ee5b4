// The private state of a capture session: protocol state and the link to one device.
#pragma once

#include "core/device.h"
#include "core/protocol.h"
#include "usb/link.h"
#include "usb/usb.h"
#include "usb/usb_system.h"

#include <array>
#include <memory>
#include <string>

namespace tvr {

struct Usb::Impl {
    explicit Impl(UsbSystem system) : system(std::move(system)) {}
    ~Impl() { release_access(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Opens and claims the device for one operation. With `wait`, a busy device is retried every
    // 5 ms for one second; then, or at once without `wait`, it raises UsbAccessUnavailable.
    void acquire_access(bool wait);
    // Releases the claim, closes the device and yields once; nothing when nothing is held.
    void release_access() noexcept;

    // Holds the device for the scope of one operation.
    class Access {
    public:
        Access(Impl& impl, bool wait) : impl(impl) { impl.acquire_access(wait); }
        ~Access() { impl.release_access(); }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        Impl& impl;
    };

    // One control transfer on the link into `buffer`: bytes, transfer_timeout, transfer_stall
    // (core/control_transfer.h) or another negative library code.
    int transfer(const ControlSetup& setup, unsigned timeout_ms, bool report_stall = false);
    // The same, issued again while it times out, at most `attempts` times in all.
    int transfer_retried(const ControlSetup& setup, unsigned timeout_ms, bool report_stall = false,
                         unsigned attempts = 3);

    UsbSystem system;

    std::string product;
    DeviceInfo identity;
    CaptureInfo info;                // the device's own counters; never below the baseline
    std::uint32_t baseline_lost = 0; // the loss counters when the capture started
    std::uint32_t baseline_lost_aux = 0;
    bool modern = false;
    std::uint32_t pending_ack = 0;
    unsigned baud = 0;
    std::uint32_t last_sequence = 0;
    std::uint64_t bad_records = 0;

    std::unique_ptr<Link> link;
    bool held = false;

    std::array<std::uint8_t, batch_max_size> buffer{};
};

} // namespace tvr
