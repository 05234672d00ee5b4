// The texts this program writes into an MF4 file's history entries, and their reading.
#pragma once

#include "core/formats/trace_reader.h"

#include <string>
#include <string_view>

namespace tvr::mf4 {

// The first history entry of a recording part (the words of the ASC and BLF recording headers) and of
// an export.
inline constexpr std::string_view recording_text =
    "Nelvar continuous recording; session timestamps retained across parts";
inline constexpr std::string_view export_text = "Written by Nelvar Tracelet";
inline constexpr std::string_view capture_prefix = "NELVAR_CAPTURE ";
inline constexpr std::string_view stop_prefix = "NELVAR_STOP ";

// "NELVAR_CAPTURE 1 0" and "NELVAR_STOP <reason>" as the ASC comments hold them.
std::string capture_text(bool integrity, std::uint32_t dropped);
std::string stop_text(std::string_view reason);

// Hands a history line to the sink as capture facts, a stop reason or a note. False for a capture
// line that does not read (nothing is handed on then).
bool read_fact_text(std::string_view line, TraceSink& sink);

} // namespace tvr::mf4
