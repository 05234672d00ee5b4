#include "usb/link.h"

namespace tvr {

bool link_reaches_exactly(const Device& device)
{
    return device.winusb;
}

std::unique_ptr<Link> open_link(const Device& device, const UsbSystem& system, LinkUse use)
{
    // Discovery marks the devices bound to WinUSB; everything else goes through the USB library.
    return link_reaches_exactly(device) ? detail::winusb_link(device, system, use)
                                        : detail::library_link(device, system, use);
}

} // namespace tvr
