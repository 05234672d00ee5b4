// The fields of a J1939 identifier (see layout.md beside this file).
#pragma once

#include <cstdint>

namespace tvr {

inline constexpr std::uint8_t j1939_global = 0xFF;

struct J1939Id {
    std::uint8_t priority = 0;    // 0..7, 0 the highest
    std::uint32_t pgn = 0;        // 18 bits; the PS field is zero in a PDU1 PGN
    std::uint8_t source = 0;      // SA
    std::uint8_t destination = 0; // DA of a PDU1 message, 0xFF (global) for PDU2
    bool pdu1 = false;
};

// PDU1 (PF below 240) carries a destination address in PS; PDU2 an extension of the PGN.
constexpr J1939Id split_j1939(std::uint32_t id)
{
    J1939Id j;
    j.priority = static_cast<std::uint8_t>((id >> 26) & 0x7u);
    j.source = static_cast<std::uint8_t>(id & 0xFFu);
    const std::uint32_t pf = (id >> 16) & 0xFFu;
    j.pdu1 = pf < 240;
    if (j.pdu1) {
        j.destination = static_cast<std::uint8_t>((id >> 8) & 0xFFu);
        j.pgn = (id >> 8) & 0x3FF00u;
    } else {
        j.destination = j1939_global;
        j.pgn = (id >> 8) & 0x3FFFFu;
    }
    return j;
}

// The PGN a frame identifier matches by: priority, source and (PDU1) destination left out.
constexpr std::uint32_t j1939_pgn(std::uint32_t id)
{
    return split_j1939(id).pgn;
}

constexpr std::uint32_t j1939_identifier(std::uint8_t priority, std::uint32_t pgn, std::uint8_t destination,
                                         std::uint8_t source)
{
    std::uint32_t id = (std::uint32_t{priority} & 7u) << 26 | (pgn & 0x3FFFFu) << 8 | source;
    if (((pgn >> 8) & 0xFFu) < 240)
        id = (id & ~0xFF00u) | std::uint32_t{destination} << 8;
    return id;
}

} // namespace tvr
