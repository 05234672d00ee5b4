// Claiming a capture session's device for one operation, with the busy-wait rule.
#include "usb/usb_error.h"
#include "usb/usb_impl.h"

namespace tvr {
namespace {

constexpr auto busy_wait = std::chrono::seconds(1);
constexpr auto busy_retry = std::chrono::milliseconds(5);

} // namespace

void Usb::Impl::acquire_access(bool wait)
{
    const auto deadline = system.now() + busy_wait;
    for (;;) {
        const std::optional<std::string> held_elsewhere = link->claim();
        if (!held_elsewhere) {
            held = true;
            return;
        }
        if (!wait || system.now() >= deadline) {
            throw UsbAccessUnavailable(*held_elsewhere);
        }
        system.sleep(busy_retry);
    }
}

void Usb::Impl::release_access() noexcept
{
    if (!held) {
        return;
    }
    link->release();
    held = false;
    system.yield();
}

int Usb::Impl::transfer(const ControlSetup& setup, unsigned timeout_ms, bool report_stall)
{
    return link->transfer(setup, std::span<std::uint8_t>(buffer.data(), setup.length), timeout_ms,
                          report_stall);
}

int Usb::Impl::transfer_retried(const ControlSetup& setup, unsigned timeout_ms, bool report_stall,
                                unsigned attempts)
{
    int result = transfer_timeout;
    for (unsigned attempt = 0; attempt < attempts && result == transfer_timeout; ++attempt) {
        result = transfer(setup, timeout_ms, report_stall);
    }
    return result;
}

} // namespace tvr
