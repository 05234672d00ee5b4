// The line grammar of candump log files (Linux can-utils "candump -L" and "candump -l", canplayer).
//
// One frame per line, fields separated by one space, lines ending in "\n":
//   (1766400000.123456) can0 123#0102               classic data: 3 hex digits of id, 0..8 bytes
//   (1766400000.123456) can0 18FEF100#0102030405    extended: 8 hex digits of id
//   (1766400000.123456) can0 123#R                  remote request without a length
//   (1766400000.123456) can0 123#R8                 remote request of 8 bytes
//   (1766400000.123456) can0 123##1000102...        CAN FD: "##", a flags nibble (1 BRS, 2 ESI, 4 FD
//                                                   format), 0..64 bytes
//   (1766400000.123456) can0 20000080#0000000000000000   error frame: the error flag 0x20000000 in an
//                                                   8-digit id, the error class in the other id bits,
//                                                   up to 8 bytes of details (candump writes all 8)
//   (1766400000.123456) can0 123#1122334455667788_9 a classic DLC of 9 to F after its 8 bytes (or R8)
//   (1766400000.123456) can0 123#0102 T             "candump -x": a direction, T sent, R received
// Read as well: bytes separated by '.', lower-case hex, tabs or runs of spaces, "\r\n" line ends.
//
// What the format carries: the time (seconds since 1970 to the microsecond), the interface name,
// classic, extended, remote and CAN FD frames with BRS and ESI, error frames and, in newer files, the
// direction. What it cannot: LIN frames, markers, comments, capture facts or a stop reason; the DLC of
// a remote request only as the length digit.
#pragma once

#include "core/formats/error_frame.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvr {

enum class CandumpLine : std::uint8_t {
    frame,       // a CAN or CAN FD frame
    error_frame, // an error frame: error_class, frame.data (8 bytes, missing ones 0), Tx in frame.flags
    blank,       // only spaces
    malformed,   // not a candump line, or a frame that cannot exist
};

struct CandumpRecord {
    std::uint64_t ns = 0;          // timestamp in nanoseconds since 1970 (or the file's own zero)
    std::string_view channel;      // interface name: a view into the parsed line
    std::uint32_t error_class = 0; // error frames: the id bits below the error flag
    bool has_direction = false;    // the line ended in T or R
    Frame frame{};                 // id, flags (Tx when sent), length and data; bus is left 0
    std::uint8_t dirty = 64;       // payload bytes an earlier parse may have left (reuse keeps it cheap)
};

// Reads one line (without or with its line end). On `malformed` the record holds no meaning.
CandumpLine parse_candump_line(std::string_view line, CandumpRecord& out);

// Longest interface name written; longer names are cut (Linux limits them to 15 characters).
inline constexpr std::size_t candump_max_channel = 32;
// Room one written line needs at most.
inline constexpr std::size_t candump_max_line = 64 + candump_max_channel + 2 * 64;

// Writes one frame line ending in "\n" at `p` (candump_max_line bytes of room) and returns its end.
// `ns` is the wall-clock time in nanoseconds since 1970, written to the microsecond (rounded). With
// `directions` every line ends in " T" or " R", as "candump -x" writes them (readers such as Wireshark
// take a file's lines all in one form); without, only a sent frame ends in " T", so that received
// traffic reads exactly as "candump -L" writes it. The frame must be a valid CAN or CAN FD frame
// (tvr::validate); LIN frames throw "candump log cannot carry LIN frames".
char* put_candump_line(char* p, std::uint64_t ns, std::string_view channel, const Frame& frame,
                       bool directions = false);

// An error frame line: the error flag with the class in 8 digits, all 8 bytes, the direction as above.
char* put_candump_error_line(char* p, std::uint64_t ns, std::string_view channel,
                             const ErrorFrameEvent& event, bool directions = false);

} // namespace tvr
