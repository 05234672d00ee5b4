#include "core/protocol.h"
#include "usb/windows_usb.h"

#include <stdexcept>

namespace tvr::windows_usb {
namespace {

constexpr UCHAR default_pipe = 0;
constexpr DWORD error_general_failure = 31; // the device stalled the request
constexpr DWORD error_semaphore_timeout = 121;
constexpr DWORD error_timeout = 1460;
constexpr DWORD error_operation_aborted = 995;

void set_timeout(WINUSB_INTERFACE_HANDLE usb, unsigned timeout_ms, const char* failure)
{
    ULONG value = timeout_ms;
    if (!api().set_pipe_policy(usb, default_pipe, PIPE_TRANSFER_TIMEOUT, sizeof value, &value)) {
        throw Error(failure, GetLastError());
    }
}

WINUSB_SETUP_PACKET packet(const ControlSetup& setup)
{
    WINUSB_SETUP_PACKET packet{};
    packet.RequestType = setup.request_type;
    packet.Request = setup.request;
    packet.Value = setup.value;
    packet.Index = setup.index;
    packet.Length = setup.length;
    return packet;
}

} // namespace

Session::Session(const std::wstring& interface_path)
{
    file = api().open_file(interface_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw Error("Open selected logger device", GetLastError());
    }
    if (!api().initialize(file, &usb)) {
        const DWORD code = GetLastError();
        api().close_handle(file);
        file = INVALID_HANDLE_VALUE;
        usb = nullptr;
        throw Error("Access selected logger device (another application may be using this module)", code);
    }
}

Session::~Session()
{
    if (usb) {
        api().free(usb);
    }
    if (file != INVALID_HANDLE_VALUE) {
        api().close_handle(file);
    }
}

int Session::read(std::uint8_t request, std::span<std::uint8_t> buffer, unsigned timeout_ms,
                  std::uint16_t value, std::uint16_t index, bool report_stall)
{
    if (buffer.size() > 0xFFFF) {
        throw std::logic_error("WinUSB control read longer than wLength allows");
    }
    set_timeout(usb, timeout_ms, "Set logger USB timeout");
    const ControlSetup setup{request_type_in, request, value, index,
                             static_cast<std::uint16_t>(buffer.size())};
    ULONG moved = 0;
    if (api().control_transfer(usb, packet(setup), buffer.data(), static_cast<ULONG>(buffer.size()), &moved,
                               nullptr)) {
        return static_cast<int>(moved);
    }
    const DWORD code = GetLastError();
    if (code == error_general_failure && report_stall) {
        return transfer_stall;
    }
    if (code == error_semaphore_timeout || code == error_timeout || code == error_operation_aborted) {
        return transfer_timeout;
    }
    throw Error("Read selected logger device", code);
}

void Session::start_main()
{
    set_timeout(usb, start_main_timeout_ms, "Set main firmware start timeout");
    ULONG moved = 0;
    if (!api().control_transfer(usb, packet(start_main_setup()), nullptr, 0, &moved, nullptr)) {
        throw Error("Main firmware start was not confirmed; Scan USB to check mode before trying again",
                    GetLastError());
    }
    if (moved > 0) {
        throw std::runtime_error("Unexpected main firmware start response; Scan USB to check mode");
    }
}

} // namespace tvr::windows_usb
