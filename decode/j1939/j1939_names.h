// Names of J1939 parameter groups and of the transport protocol's abort reasons.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvr {

struct PgnName {
    std::uint32_t pgn;
    std::string_view acronym; // "DM1"
    std::string_view name;    // "Active diagnostic trouble codes"
};

// The entry for a PGN, or nullptr for one this table does not know.
const PgnName* find_pgn_name(std::uint32_t pgn);

// "time-out", "duplicate sequence number", ...; empty for a reason the table does not know.
std::string_view j1939_abort_reason(std::uint8_t reason);

} // namespace tvr
