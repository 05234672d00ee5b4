// The command line of tracelet-compare.
#pragma once

#include "analysis/bus_load.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tvr::compare_cli {

struct Options {
    bool help = false;
    bool csv = false;
    double rate_tolerance = 0.10;
    double range_tolerance = 0.05;
    std::vector<std::filesystem::path> databases;
    std::filesystem::path a, b;
};

// Throws std::runtime_error with a one-line reason when the arguments are not a valid command.
Options parse_options(const std::vector<std::string>& args);

// "10" or "2.5" as a share (0.1, 0.025); throws naming the option.
double parse_percent(const std::string& option, const std::string& text);

extern const char* const usage;

} // namespace tvr::compare_cli
