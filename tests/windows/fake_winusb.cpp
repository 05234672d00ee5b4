#include "fake_winusb.h"

#include <algorithm>
#include <span>

namespace tvr::test {
namespace {

FakeWinusb* fake = nullptr;

BOOL fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

HANDLE WINAPI open_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                        DWORD flags, HANDLE)
{
    fake->events.push_back("open");
    fake->path = name;
    fake->access = access;
    fake->share = share;
    fake->disposition = disposition;
    fake->flags = flags;
    if (fake->open_error != 0 && fake->open_failures > 0) {
        --fake->open_failures;
        SetLastError(fake->open_error);
        return INVALID_HANDLE_VALUE;
    }
    return FakeWinusb::file_handle;
}

BOOL WINAPI close_handle(HANDLE handle)
{
    fake->events.push_back(handle == FakeWinusb::file_handle ? "close" : "close of a foreign handle");
    return TRUE;
}

BOOL WINAPI initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE usb)
{
    fake->events.push_back(file == FakeWinusb::file_handle ? "initialize" : "initialize of a foreign handle");
    if (fake->initialize_error != 0) {
        return fail(fake->initialize_error);
    }
    *usb = FakeWinusb::usb_handle;
    return TRUE;
}

BOOL WINAPI free_usb(WINUSB_INTERFACE_HANDLE usb)
{
    fake->events.push_back(usb == FakeWinusb::usb_handle ? "free" : "free of a foreign handle");
    return TRUE;
}

BOOL WINAPI set_pipe_policy(WINUSB_INTERFACE_HANDLE, UCHAR pipe, ULONG type, ULONG length, PVOID value)
{
    fake->events.push_back("policy");
    fake->policy_pipe = pipe;
    fake->policy_type = type;
    fake->policy_length = length;
    fake->policy_value = length == sizeof(ULONG) ? *static_cast<ULONG*>(value) : 0;
    return fake->policy_error != 0 ? fail(fake->policy_error) : TRUE;
}

BOOL WINAPI control_transfer(WINUSB_INTERFACE_HANDLE, WINUSB_SETUP_PACKET setup, PUCHAR buffer, ULONG length,
                             PULONG moved, LPOVERLAPPED)
{
    fake->events.push_back("transfer");
    fake->setup = setup;
    fake->buffer_given = buffer != nullptr;
    fake->buffer_length = length;
    *moved = 0;
    if (fake->device) {
        const ControlSetup request{setup.RequestType, setup.Request, setup.Value, setup.Index, setup.Length};
        const int result =
            fake->device->transfer(request, std::span<std::uint8_t>(buffer, length), fake->policy_value);
        if (result == transfer_timeout) {
            return fail(ERROR_SEM_TIMEOUT);
        }
        if (result == transfer_stall) {
            return fail(ERROR_GEN_FAILURE);
        }
        if (result < 0) {
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        }
        *moved = static_cast<ULONG>(result);
        return TRUE;
    }
    if (fake->transfer_error != 0) {
        return fail(fake->transfer_error);
    }
    *moved = fake->transfer_moved;
    return TRUE;
}

BOOL WINAPI yield()
{
    fake->events.push_back("yield");
    return TRUE;
}

void WINAPI sleep(DWORD ms)
{
    fake->events.push_back("sleep " + std::to_string(ms));
    fake->now += std::chrono::milliseconds(ms);
}

} // namespace

FakeWinusb::FakeWinusb() : saved(windows_usb::api())
{
    fake = this;
    windows_usb::api() = {open_file,       close_handle,     initialize, free_usb,
                          set_pipe_policy, control_transfer, yield,      sleep};
}

FakeWinusb::~FakeWinusb()
{
    windows_usb::api() = saved;
    fake = nullptr;
}

unsigned FakeWinusb::count(const std::string& event) const
{
    return static_cast<unsigned>(std::count(events.begin(), events.end(), event));
}

} // namespace tvr::test
