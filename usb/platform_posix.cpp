// Where WinUSB does not exist: no WinUSB opener, and the standard library's sleep and yield.
#include "usb/usb_system.h"

#include <thread>

namespace tvr::detail {

WinusbOpener platform_winusb_opener()
{
    return {};
}

void platform_sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

void platform_yield()
{
    std::this_thread::yield();
}

} // namespace tvr::detail
