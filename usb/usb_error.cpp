#include "usb/usb_error.h"

namespace tvr {

void check(int code, const std::string& text)
{
    if (code >= 0) {
        return;
    }
    throw std::runtime_error(text + ": " + usb_error_name(code));
}

} // namespace tvr
