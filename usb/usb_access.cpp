// Opening and claiming a capture session's device for one operation, with the busy-wait rule.
#include "usb/usb_error.h"
#include "usb/usb_impl.h"
#include "usb/windows_usb_error.h"

namespace tvr {
namespace {

constexpr auto busy_wait = std::chrono::seconds(1);
constexpr auto busy_retry = std::chrono::milliseconds(5);
constexpr int library_access_denied = -3;
constexpr int library_busy = -6;

const char* const library_access_text =
    "Access selected logger device; close any active Tunedesk connection to this module";

bool held_elsewhere(const windows_usb::Error& error)
{
    return error.code == windows_usb::error_access_denied ||
           error.code == windows_usb::error_sharing_violation || error.code == windows_usb::error_busy;
}

} // namespace

void Usb::Impl::acquire_access(bool wait)
{
    const auto deadline = system.now() + busy_wait;
    const auto give_up = [&] { return !wait || system.now() >= deadline; };

    if (!interface_path.empty()) {
        for (;;) {
            try {
                winusb.reset();
                winusb = system.open_winusb(interface_path);
                return;
            } catch (const windows_usb::Error& error) {
                if (!held_elsewhere(error)) {
                    throw;
                }
                if (give_up()) {
                    throw UsbAccessUnavailable(error.what());
                }
            }
            system.sleep(busy_retry);
        }
    }

    for (;;) {
        int rc = device->open(handle);
        if (rc == 0) {
            rc = handle->claim_interface(0);
            if (rc == 0) {
                claimed = true;
                return;
            }
            winusb.reset();
            handle.reset();
        }
        if (rc != library_busy && rc != library_access_denied) {
            check(rc, library_access_text);
        }
        if (give_up()) {
            throw UsbAccessUnavailable(std::string(library_access_text) + ": " + usb_error_name(rc));
        }
        system.sleep(busy_retry);
    }
}

void Usb::Impl::release_access() noexcept
{
    if (!winusb && !handle) {
        return;
    }
    winusb.reset();
    if (claimed) {
        handle->release_interface(0);
    }
    handle.reset();
    claimed = false;
    system.yield();
}

int Usb::Impl::transfer(const ControlSetup& setup, unsigned timeout_ms, bool report_stall)
{
    const std::span<std::uint8_t> data(buffer.data(), setup.length);
    if (winusb) {
        return winusb->read(setup.request, data, timeout_ms, setup.value, setup.index, report_stall);
    }
    return handle->transfer(setup, data, timeout_ms);
}

int Usb::Impl::transfer_retried(const ControlSetup& setup, unsigned timeout_ms, bool report_stall)
{
    int result = transfer_timeout;
    for (int attempt = 0; attempt < 3 && result == transfer_timeout; ++attempt) {
        result = transfer(setup, timeout_ms, report_stall);
    }
    return result;
}

} // namespace tvr
