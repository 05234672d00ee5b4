#include "decode/j1939/j1939_names.h"

#include <algorithm>
#include <iterator>

namespace tvr {

namespace {

// Sorted by PGN. Network management and transport: SAE J1939-21 and J1939-81; diagnostics:
// J1939-73; the common application groups: J1939-71, with the acronyms these documents use.
constexpr PgnName pgn_names[] = {
    {0x00C700, "ETP.DT", "Extended transport data transfer"},
    {0x00C800, "ETP.CM", "Extended transport connection management"},
    {0x00D300, "DM14", "Memory access request"},
    {0x00D400, "DM16", "Binary data transfer"},
    {0x00D700, "DM15", "Memory access response"},
    {0x00DF00, "DM13", "Stop start broadcast"},
    {0x00E800, "ACKM", "Acknowledgement"},
    {0x00EA00, "RQST", "Request"},
    {0x00EB00, "TP.DT", "Transport data transfer"},
    {0x00EC00, "TP.CM", "Transport connection management"},
    {0x00EE00, "AC", "Address claimed"},
    {0x00EF00, "PropA", "Proprietary A"},
    {0x00F003, "EEC2", "Electronic engine controller 2"},
    {0x00F004, "EEC1", "Electronic engine controller 1"},
    {0x00FEC1, "VDHR", "High resolution vehicle distance"},
    {0x00FECA, "DM1", "Active diagnostic trouble codes"},
    {0x00FECB, "DM2", "Previously active diagnostic trouble codes"},
    {0x00FECC, "DM3", "Diagnostic data clear of previously active codes"},
    {0x00FED8, "CA", "Commanded address"},
    {0x00FEDA, "SOFT", "Software identification"},
    {0x00FEE5, "HOURS", "Engine hours, revolutions"},
    {0x00FEE6, "TD", "Time / date"},
    {0x00FEE9, "LFC", "Fuel consumption (liquid)"},
    {0x00FEEB, "CI", "Component identification"},
    {0x00FEEC, "VI", "Vehicle identification"},
    {0x00FEEE, "ET1", "Engine temperature 1"},
    {0x00FEEF, "EFL/P1", "Engine fluid level / pressure 1"},
    {0x00FEF1, "CCVS1", "Cruise control / vehicle speed 1"},
    {0x00FEF2, "LFE1", "Fuel economy (liquid)"},
    {0x00FEF5, "AMB", "Ambient conditions"},
    {0x00FEF6, "IC1", "Intake / exhaust conditions 1"},
    {0x00FEF7, "VEP1", "Vehicle electrical power 1"},
    {0x00FEFC, "DD", "Dash display"},
};

// J1939-21, the table of connection abort reasons.
constexpr std::string_view abort_reasons[] = {
    "",
    "already in one or more connection managed sessions",
    "system resources were needed for another task",
    "time-out",
    "CTS received while a transfer was in progress",
    "maximum retransmit requests reached",
    "unexpected data transfer packet",
    "bad sequence number",
    "duplicate sequence number",
    "unexpected EDPO packet",
    "unexpected EDPO PGN",
    "EDPO packets more than CTS",
    "bad EDPO offset",
    "other reason",
    "unexpected ECTS PGN",
    "ECTS requested packets exceed the message size",
};

} // namespace

const PgnName* find_pgn_name(std::uint32_t pgn)
{
    if (pgn >= 0xFF00 && pgn <= 0xFFFF) {
        static constexpr PgnName proprietary_b{0xFF00, "PropB", "Proprietary B"};
        return &proprietary_b;
    }
    auto it = std::lower_bound(std::begin(pgn_names), std::end(pgn_names), pgn,
                               [](const PgnName& n, std::uint32_t p) { return n.pgn < p; });
    return it != std::end(pgn_names) && it->pgn == pgn ? &*it : nullptr;
}

std::string_view j1939_abort_reason(std::uint8_t reason)
{
    if (reason < std::size(abort_reasons))
        return abort_reasons[reason];
    if (reason == 250)
        return "other reason";
    return {};
}

} // namespace tvr
