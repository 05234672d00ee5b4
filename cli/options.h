// The command line of tracelet-record.
#pragma once

#include "cli/trigger_options.h"
#include "engine/window.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvr::cli {

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    bool demo = false;
    bool start_firmware = false;
    int device = -1;    // --device N; -1 when not given
    std::string serial; // --serial S; empty when not given
    unsigned lin = 0;   // LIN bit rate, 0 for CAN
    int split = split_32mb;
    std::uint64_t split_bytes = 0;  // --split SIZE in bytes; 0 for the split choice above
    std::optional<double> duration; // seconds
    std::filesystem::path output;
    TriggerOptions trigger; // conditions, splits by time, the file ring
};

// Throws std::runtime_error with a one-line reason when the arguments are not a valid command.
Options parse_options(const std::vector<std::string>& args);

extern const char* const usage;

// "tracelet-record 2.0.0".
std::string version_text();

} // namespace tvr::cli
