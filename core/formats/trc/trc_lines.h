// The line grammar of TRC trace files (PCAN tools), versions 1.0 to 2.1.
//
// Every line ends in "\r\n"; fields are separated by runs of spaces. Lines starting with ';' are
// comments, and ";$KEYWORD=value" lines in the header say how to read the rest:
//   ;$FILEVERSION=2.1                  version; a file without one is version 1.0
//   ;$STARTTIME=41766.4648963872       time of offset 0: days since 1899-12-30 with their fraction,
//                                      local time of day
//   ;$COLUMNS=N,O,T,B,I,d,R,L,D        2.x column order: Number, Offset (ms), Type, Bus, Id, direction,
//                                      Reserved, l data length in bytes or L length code, Data
// Message lines by version (N message number, offsets in milliseconds):
//   1.0       1)      1841      0001  8  00 00 00 00 00 00 00 00         id, length, data / RTR / ERROR
//   1.1       1)      1059.9  Rx         0300  7  00 00 00 00 04 00 00   type Rx, Tx, Warng, Error
//   1.2       1)      1059.900  1  Rx         0300  7  00 00 ...         a bus before the type
//   1.3       1)      1059.900 1  Rx        0300 -  7    00 00 ...       a reserved '-' after the id
//   2.0       1      1059.900 DT     0300 Rx 7  00 00 00 00 04 00 00     columns N,O,T,I,d,l,D
//   2.1       1      1059.900 DT 1      0300 Rx -  7    00 00 ...        columns N,O,T,B,I,d,R,L,D
// 2.x types: DT data, RR remote request, FD CAN FD, FB FD with bit-rate switch, FE FD with error state
// indicator, BI FD with both; ER error frame, ST hardware status, EC error counters, EV event text.
// Identifiers of more than four digits (or above 7FF) are extended. Error lines (2.x, then 1.0 and 1.1):
//   6      1334.522 ER 1      -    Rx -  5    04 00 02 00 00    error type (1 bit, 2 form, 4 stuff,
//                                         8 other), direction (0 sending), position, RX and TX counters
//   2)     1842  0008  4  ERROR  00 19 08 08                     type in the id column, then the other 4
//   2)     1842.0  Error  0008  4  00 19 08 08
//
// What the format carries: frames on numbered buses (classic, extended, remote, CAN FD with BRS and
// ESI from 2.0), their direction, times to the microsecond from 1.2 on (0.1 ms in 1.1, 1 ms in 1.0),
// a start time, error frames, status lines and events. This program also writes its marks as events
// ("NELVAR_MARKER 2") and its capture facts, stop reason and notes as comment lines, which other
// readers pass over. What it cannot: LIN frames (PCAN keeps those in .ltrc files).
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <string_view>

namespace tvr {

enum class TrcVersion : std::uint8_t { v1_0, v1_1, v1_2, v1_3, v2_0, v2_1 };

// How the message lines of one file are laid out.
struct TrcLayout {
    TrcVersion version = TrcVersion::v1_0;
    char columns[16] = {}; // 2.x column letters in order
    std::uint8_t column_count = 0;

    // The layout of a version with its default columns.
    static TrcLayout of(TrcVersion version);
};

enum class TrcLine : std::uint8_t {
    frame,         // a CAN or CAN FD frame
    marker,        // an event line this program wrote for a mark (TrcRecord::marker)
    error_frame,   // ER / Error / ERROR: TrcRecord::error, Tx in frame.flags
    status,        // ST, Warng or an FFFFFFFF line: bus status
    error_counter, // EC
    event,         // EV other than a mark
    other_type,    // a 2.x type this reader does not know (TrcRecord::type)
    comment,       // ';' line that is no keyword
    keyword,       // ";$NAME=value"
    blank,
    malformed,
};

struct TrcRecord {
    std::uint64_t offset_ns = 0;
    std::uint32_t bus = 0;    // as written, counting from 1; 0 when the line names no bus
    std::uint32_t marker = 0; // 1..3 for TrcLine::marker
    std::string_view type;    // the type field of other_type lines
    // Error lines: type, direction, position, RX and TX error counters (trc_error_bytes), as many as
    // the line gave.
    std::uint8_t error[5] = {};
    std::uint8_t error_bytes = 0;
    Frame frame{};           // id, flags, length, data; bus is left 0
    std::uint8_t dirty = 64; // payload bytes an earlier parse may have left (reuse keeps it cheap)
};

// Reads one message line (no comment or keyword) laid out as `layout` says.
TrcLine parse_trc_line(std::string_view line, const TrcLayout& layout, TrcRecord& out);

// Keyword lines of the header. `version`, `columns` and `start` are changed only by their own keyword;
// the start is in nanoseconds since 1970 (negative before it). False for a malformed or unknown value.
struct TrcHeader {
    TrcLayout layout;
    bool has_start = false;
    std::int64_t start_unix_ns = 0;
};
bool parse_trc_keyword(std::string_view line, TrcHeader& header);

// ";$STARTTIME" days since 1899-12-30 as nanoseconds since 1970; false when it is no such number.
bool parse_trc_days(std::string_view text, std::int64_t& unix_ns);

// A line of the bus table comment (";   1    Connection1  TestNet@pcan_usb  CAN"): the bus number and
// its name. False for other lines.
bool parse_trc_bus_line(std::string_view line, std::uint32_t& bus, std::string_view& name);

} // namespace tvr
