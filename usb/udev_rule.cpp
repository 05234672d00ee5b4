#include "usb/udev_rule.h"

#include "core/usb_ids.h"

#include <cstdio>

namespace tvr {
namespace {

// sysfs writes the IDs as four lower-case hex digits, and the rule compares them as text.
std::string hex4(std::uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

} // namespace

std::string udev_rule()
{
    const std::string match = "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ";
    return "# Nelvar Tracelet V2: gives the logged-in user access to Nelvar loggers and their bootloader.\n" +
           match + "ATTR{idVendor}==\"" + hex4(maker_vendor_id) + "\", TAG+=\"uaccess\"\n" + match +
           "ATTR{idVendor}==\"" + hex4(bootloader_vendor_id) + "\", ATTR{idProduct}==\"" +
           hex4(bootloader_product_id) + "\", TAG+=\"uaccess\"\n";
}

} // namespace tvr
