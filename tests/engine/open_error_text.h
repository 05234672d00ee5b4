// The platform's texts for an export whose file cannot be created (open_error_text_*.cpp).
#pragma once

#include <string>

namespace tvr::testing {

std::string missing_directory_open_error(); // the target's folder does not exist
std::string directory_open_error();         // the target is a folder

} // namespace tvr::testing
