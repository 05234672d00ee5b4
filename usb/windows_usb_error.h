// The error of the WinUSB transport. It is a plain value type, so the busy rule of the capture
// session (codes 5, 32 and 170) is shared by every build and testable off Windows.
#pragma once

#include <stdexcept>
#include <string>

namespace tvr::windows_usb {

// Windows error codes the transports treat specially.
inline constexpr unsigned long error_access_denied = 5;
inline constexpr unsigned long error_sharing_violation = 32;
inline constexpr unsigned long error_busy = 170;

class Error : public std::runtime_error {
public:
    Error(const std::string& text, unsigned long code)
        : std::runtime_error(text + " (Windows USB error " + std::to_string(code) + ")"), code(code)
    {
    }

    unsigned long code;
};

} // namespace tvr::windows_usb
