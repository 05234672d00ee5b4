// The command line of tracelet-convert.
#pragma once

#include "core/formats/trace_span.h"

#include <string>
#include <vector>

namespace tvr::convert_cli {

struct Options {
    bool help = false;
    bool quiet = false;              // no progress line and no totals; what was left out is still told
    bool strict = false;             // anything left out fails the conversion (status 1, nothing written)
    std::string from;                // --from FORMAT; empty: by each input's extension
    std::string to;                  // --to FORMAT; empty: by the output's extension
    std::vector<std::string> inputs; // "-" is standard input
    std::string output;              // "-" is standard output
    TraceSpan range;                 // --start/--end: what of the inputs' time line is written
};

// Throws std::runtime_error with a one-line reason when the arguments are not a valid command.
Options parse_options(const std::vector<std::string>& args);

extern const char* const usage;

} // namespace tvr::convert_cli
