// The command line of tracelet-convert.
#pragma once

#include <string>
#include <vector>

namespace tvr::convert_cli {

struct Options {
    bool help = false;
    bool quiet = false;              // no progress line and no summary, only errors
    std::string from;                // --from FORMAT; empty: by each input's extension
    std::string to;                  // --to FORMAT; empty: by the output's extension
    std::vector<std::string> inputs; // "-" is standard input
    std::string output;              // "-" is standard output
};

// Throws std::runtime_error with a one-line reason when the arguments are not a valid command.
Options parse_options(const std::vector<std::string>& args);

extern const char* const usage;

} // namespace tvr::convert_cli
