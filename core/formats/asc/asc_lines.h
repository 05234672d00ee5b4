// The ASC trace format: frame, marker, header, capture, stop and note lines. Every line ends in "\r\n".
#pragma once

#include "core/frame.h"
#include "core/version.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

// First two header lines, common to every ASC file.
inline constexpr std::string_view asc_header_lines = "base hex timestamps absolute\r\n"
                                                     "no internal events logged\r\n";

// Complete three-line header of an exported file.
inline constexpr std::string_view asc_export_header =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n";

// Complete three-line header of every recording part.
inline constexpr std::string_view asc_recording_header =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar continuous recording; session timestamps retained across parts\r\n";

// One frame line (classic, CAN FD or LIN comment line) with the seconds at `rate` ticks per second.
// Throws "Timestamp rate must be positive" for rate 0, else the message of tvr::validate.
std::string asc(const Frame& frame, std::uint32_t rate);

// Same line appended to `out`; on failure `out` is left as it was.
void append_asc(std::string& out, const Frame& frame, std::uint32_t rate);

// "// NELVAR_MARKER <seconds> <number>". Throws "Invalid marker event" for rate 0 or a number outside 1..3.
std::string asc_marker(const MarkerEvent& event, std::uint32_t rate);

// "<seconds> <channel> ErrorFrame": a CAN error frame on `bus` (channel bus + 1), as other tools
// write it. Throws "Timestamp rate must be positive" for rate 0.
std::string asc_error_frame_line(std::uint64_t time, std::uint8_t bus, std::uint32_t rate);

// "// NELVAR_CAPTURE <0|1> <dropped>".
std::string asc_capture_line(bool integrity, std::uint32_t dropped);

// "// NELVAR_STOP <reason>"; empty when the reason is empty, since no stop line is written then.
std::string asc_stop_line(std::string_view reason);

// "// <text>".
std::string asc_note_line(std::string_view text);

} // namespace tvr
