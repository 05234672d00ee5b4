// The command line of tracelet-decode.
#pragma once

#include "analysis/bus_load.h"
#include "core/formats/trace_span.h"
#include "decode/transport/transport_decoder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tvr::decode_cli {

struct Options {
    bool help = false;
    bool wide = false;
    std::string from;       // --from FORMAT: the format of every trace, "-" (standard input) included
    bool stats = false;     // per-message and per-signal statistics instead of the values
    bool load = false;      // bus load per bus instead of the values
    bool transport = false; // the transport protocols' messages instead of the values
    TransportOptions transport_options; // --j1939 and --isotp narrow them
    double gap_periods = 3;
    TraceSpan range; // --start/--end
    BusRates rates;
    std::vector<std::filesystem::path> databases;
    std::vector<std::filesystem::path> traces;
};

// Throws std::runtime_error with a one-line reason when the arguments are not a valid command.
Options parse_options(const std::vector<std::string>& args);

extern const char* const usage;

} // namespace tvr::decode_cli
