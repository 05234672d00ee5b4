#include "usb/usb_error.h"

#include <libusb.h>

namespace tvr {

std::string usb_error_name(int code)
{
    return libusb_error_name(code);
}

} // namespace tvr
