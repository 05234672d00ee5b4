// tracelet-decode without its main(): reads the databases and traces and writes the CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tvr::decode_cli {

// Returns the exit status: 0; 1 after writing the reason to `err` (a trace that is no trace fails);
// 2 for a usage error. A trace named "-" is read from `in`.
int decode_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in = stdin);

} // namespace tvr::decode_cli
