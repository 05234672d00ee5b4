// The text of a recording part that cannot be created because a file of its name exists.
#pragma once

#include <filesystem>
#include <string>

namespace tvr::testing {

inline std::string part_exists_refusal(const std::filesystem::path& part)
{
    const std::u8string name = part.u8string();
#ifdef _WIN32
    const char* reason = "Windows error 80"; // ERROR_FILE_EXISTS
#else
    const char* reason = "File exists";
#endif
    return "Cannot create recording part; choose a new recording filename (" +
           std::string(name.begin(), name.end()) + ": " + reason + ")";
}

} // namespace tvr::testing
