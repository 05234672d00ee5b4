// J1939 protocol messages as text: DM1 / DM2 trouble codes and lamps, requests, acknowledgements and
// address claims (layouts in layout.md beside this file).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvr {

// A lamp's two bits: 0 off, 1 on, 2 error, 3 not available.
struct Dm1Lamps {
    std::uint8_t malfunction = 3;
    std::uint8_t red_stop = 3;
    std::uint8_t amber_warning = 3;
    std::uint8_t protect = 3;
};

struct TroubleCode {
    std::uint32_t spn = 0;
    std::uint8_t fmi = 0;
    std::uint8_t occurrences = 0;
};

struct Dm1 {
    Dm1Lamps lamps;
    Dm1Lamps flash;
    std::vector<TroubleCode> codes;
};

// A DM1 or DM2 payload; codes of all zeros or all 0xFF are left out, as is a code cut short.
Dm1 read_dm1(std::span<const std::uint8_t> data);

// "above normal (most severe)", ...; empty for an FMI the table does not know.
const char* fmi_text(std::uint8_t fmi);

// The summary of a protocol message the transport reassembler gives a row (request,
// acknowledgement, address claimed, DM1, DM2) or of an identification it carries (software,
// component, vehicle); empty for other PGNs.
std::string j1939_summary(std::uint32_t pgn, std::span<const std::uint8_t> data);

// "65226 DM1", "61444 EEC1", or the number alone.
std::string pgn_text(std::uint32_t pgn);

} // namespace tvr
