// The error function every transport result goes through, and the error a busy device raises.
#pragma once

#include <stdexcept>
#include <string>

namespace tvr {

// The device is held by another application; the capture engine treats this one apart.
class UsbAccessUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The USB library's name of a negative result code, for example "LIBUSB_ERROR_TIMEOUT".
std::string usb_error_name(int code);

// Does nothing for code >= 0; otherwise throws std::runtime_error("<text>: <error name>").
void check(int code, const std::string& text);

} // namespace tvr
