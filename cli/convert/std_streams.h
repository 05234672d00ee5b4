// The standard streams as tracelet-convert uses them, one implementation per platform.
#pragma once

#include <cstdio>

namespace tvr::convert_cli {

// Standard input and output carry bytes unchanged (Windows would otherwise turn "\n" into "\r\n").
void binary_streams(std::FILE* in, std::FILE* out);

// The stream is a terminal, where a progress line is redrawn in place.
bool is_terminal(std::FILE* stream);

} // namespace tvr::convert_cli
