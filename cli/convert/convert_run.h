// tracelet-convert as a function of its arguments and streams, so that tests run it in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tvr::convert_cli {

// Returns the exit status: 0 when the output was written, 1 otherwise (the reason on `err`). The
// summary goes to `out`, or to `err` when the trace itself goes to standard output.
int convert_main(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace tvr::convert_cli
