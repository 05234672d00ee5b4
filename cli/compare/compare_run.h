// tracelet-compare without its main(): reads both traces and prints their differences.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tvr::compare_cli {

// Returns the exit status: 0 when the traces were compared (whether or not they differ), 1 after
// writing the reason to `err`, 2 for a command line that is wrong.
int compare_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

} // namespace tvr::compare_cli
