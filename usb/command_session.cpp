#include "usb/command_session.h"

#include "core/protocol.h"
#include "usb/device_search.h"
#include "usb/usb_error.h"
#include "usb/winusb_choice.h"

#include <stdexcept>

namespace tvr {

struct CommandSession::State {
    ~State()
    {
        if (claimed) {
            handle->release_interface(0);
        }
        handle.reset();
        library.reset();
        winusb.reset();
    }

    std::unique_ptr<WinusbLink> winusb;
    std::unique_ptr<UsbLibrary> library;
    std::unique_ptr<LibraryHandle> handle;
    bool claimed = false;
};

CommandSession::CommandSession(const Device& device) : CommandSession(device, default_usb_system()) {}

CommandSession::CommandSession(const Device& device, const UsbSystem& system)
    : state(std::make_unique<State>())
{
    if (detail::uses_winusb(device)) {
        state->winusb = system.open_winusb(detail::winusb_path(device, system));
        return;
    }
    state->library = open_library(system.open_library);
    DeviceMatch match = find_device(*state->library, device);
    if (match.count != 1) {
        throw std::runtime_error("Selected USB device is missing or its port is ambiguous. Scan USB again.");
    }
    check(match.device->open(state->handle), "Open selected device for identification");
    const int rc = state->handle->claim_interface(0);
    if (rc != 0) {
        state->handle.reset();
        check(rc, "Access selected device; close its connection in Tunedesk or the updater");
    }
    state->claimed = true;
}

CommandSession::~CommandSession() = default;

int CommandSession::read(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms)
{
    if (buffer.size() < setup.length) {
        throw std::logic_error("CommandSession::read: buffer shorter than wLength");
    }
    if (state->winusb) {
        return state->winusb->read(setup.request, buffer.first(setup.length), timeout_ms, setup.value,
                                   setup.index, false);
    }
    return state->handle->transfer(setup, buffer, timeout_ms);
}

void CommandSession::start_main()
{
    if (state->winusb) {
        state->winusb->start_main();
        return;
    }
    const int result = state->handle->transfer(start_main_setup(), {}, start_main_timeout_ms);
    check(result, "Main firmware start was not confirmed; Scan USB to check mode before trying again");
    if (result > 0) {
        throw std::runtime_error("Unexpected main firmware start response; Scan USB to check mode");
    }
}

} // namespace tvr
