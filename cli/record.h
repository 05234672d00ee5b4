// tracelet-record: a capture recorded to numbered ASC parts without a window, from a logger or the
// demo source, until a stop request, a duration or a failure.
#pragma once

#include "core/device.h"

#include <functional>
#include <string>
#include <vector>

namespace tvr {
class Engine;
} // namespace tvr

namespace tvr::cli {

// What the program takes from the system: discovery for --list, and a chance to point the engine at
// another USB system (the tests' simulated loggers).
struct System {
    std::function<std::vector<Device>()> scan;
    std::function<void(Engine&)> configure;
};

// Runs the command line (without the program name) and returns the exit status: 0 after a clean
// stop, 1 after a failure (its text on standard error), 2 for a command line that is not valid.
int record_main(const std::vector<std::string>& args, const System& system);

// One line per device for --list: index, label, USB IDs, bus and port path, serial, mode.
std::string device_line(std::size_t index, const Device& device);

} // namespace tvr::cli
