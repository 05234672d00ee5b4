// Writing TRC version 2.1 (columns N,O,T,B,I,d,R,L,D), the layout PCAN tools write for CAN FD. The
// line grammar and what the format carries are described in trc_lines.h.
#pragma once

#include "core/formats/error_frame.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

// Room one frame or mark line needs at most.
inline constexpr std::size_t trc_max_line = 320;

// Times here are local time of day (as TRC tools write and read the start), counted in nanoseconds
// since 1970-01-01 of the local calendar.
//
// The header of a file whose offsets count from `start_unix_ns`: keywords, a readable start time, the
// bus table with `bus_names` (bus 1 first) and the column legend. The start's day fraction has the
// fewest decimals (ten at least, as PCAN tools write it) that read back to the same nanosecond, so
// that a frame at offset 0 is at the start exactly. A recording part says so in a comment line
// (trc_recording_mark), so that its parts can be found again.
std::string trc_header(std::int64_t start_unix_ns, std::span<const std::string_view> bus_names,
                       bool recording);

// The comment every recording part's header holds.
inline constexpr std::string_view trc_recording_mark =
    ";   Nelvar continuous recording; offsets retained across parts";

// "     12      1059.900 DT 1      0300 Rx -  7    00 00 00 00 04 00 00\r\n": message `number`, the offset
// rounded to the microsecond, bus frame.bus + 1. Returns the end of the line. Throws "TRC cannot carry
// LIN frames" for a LIN frame, else the message of tvr::validate.
char* put_trc_frame(char* p, std::uint64_t number, std::uint64_t offset_ns, const Frame& frame);

// "     14      1334.522 ER 1         - Rx -  5    04 00 02 00 00\r\n": the five bytes of
// trc_error_bytes, Tx when the event was sent. Throws as tvr::validate does for an invalid event.
char* put_trc_error(char* p, std::uint64_t number, std::uint64_t offset_ns, const ErrorFrameEvent& event);

// An event line for all buses: "     13      1334.225 EV -  NELVAR_MARKER 2\r\n" for mark 2.
char* put_trc_marker(char* p, std::uint64_t number, std::uint64_t offset_ns, std::uint32_t mark);

// "; <text>\r\n" with any line breaks of the text turned into spaces.
void append_trc_comment(std::string& out, std::string_view text);

} // namespace tvr
