// A build without the USB library: every device goes through WinUSB, whose results are only ever
// -7 or -9 when negative; the names match the library's so messages read the same.
#include "usb/usb_error.h"
#include "usb/usb_system.h"

namespace tvr {

std::string usb_error_name(int code)
{
    switch (code) {
    case -1:
        return "LIBUSB_ERROR_IO";
    case -2:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case -3:
        return "LIBUSB_ERROR_ACCESS";
    case -4:
        return "LIBUSB_ERROR_NO_DEVICE";
    case -5:
        return "LIBUSB_ERROR_NOT_FOUND";
    case -6:
        return "LIBUSB_ERROR_BUSY";
    case -7:
        return "LIBUSB_ERROR_TIMEOUT";
    case -8:
        return "LIBUSB_ERROR_OVERFLOW";
    case -9:
        return "LIBUSB_ERROR_PIPE";
    case -10:
        return "LIBUSB_ERROR_INTERRUPTED";
    case -11:
        return "LIBUSB_ERROR_NO_MEM";
    case -12:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    case -99:
        return "LIBUSB_ERROR_OTHER";
    default:
        return "**UNKNOWN**";
    }
}

namespace detail {
LibraryOpener platform_library_opener()
{
    return {};
}
} // namespace detail

} // namespace tvr
