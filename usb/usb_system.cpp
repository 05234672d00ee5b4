#include "usb/usb_system.h"

namespace tvr {

UsbSystem default_usb_system()
{
    return {detail::platform_library_opener(), detail::platform_winusb_opener(),
            [] { return std::chrono::steady_clock::now(); }, detail::platform_sleep, detail::platform_yield};
}

} // namespace tvr
