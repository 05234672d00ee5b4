// tracelet-decode without its main(): reads the databases and traces and writes the CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tvr::decode_cli {

// Returns the exit status: 0, or 1 after writing the reason to `err`.
int decode_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

} // namespace tvr::decode_cli
