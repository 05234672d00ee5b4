// On Windows a device bound to WinUSB is reached through a windows_usb::Session, and the busy-wait
// and the yield after each release go through the same table of operating-system calls.
#include "usb/usb_system.h"
#include "usb/windows_usb.h"

namespace tvr::detail {

WinusbOpener platform_winusb_opener()
{
    return [](const std::wstring& interface_path) -> std::unique_ptr<WinusbSession> {
        return std::make_unique<windows_usb::Session>(interface_path);
    };
}

void platform_sleep(std::chrono::milliseconds duration)
{
    windows_usb::api().sleep(static_cast<DWORD>(duration.count()));
}

void platform_yield()
{
    windows_usb::api().yield();
}

} // namespace tvr::detail
