// The Linux device-access rule that lets the logged-in user open the maker's loggers and the
// bootloader without root rights. Generated from the USB IDs at build time and installed by the package.
#pragma once

#include <string>

namespace tvr {

inline constexpr const char* udev_rule_file_name = "60-nelvar-tracelet.rules";

// The rule file's contents: one uaccess line for the maker's vendor ID, one for the bootloader.
std::string udev_rule();

// The extra line of the access prompt when the system refused access to the device: on Linux the
// rule is missing or not yet applied to the plugged device. Empty where that cannot be the reason.
std::string access_denied_hint(const std::string& error_text);

} // namespace tvr
