// Opening a file for binary reading by its path, whatever characters the name holds.
#pragma once

#include <cstdio>
#include <filesystem>

namespace tvr {

// std::fopen with mode "rb" (null on failure, errno set), taking the path in the platform's own
// character form: wide names on Windows, where narrow ones go through the ANSI code page.
std::FILE* open_for_reading(const std::filesystem::path& path);

} // namespace tvr
