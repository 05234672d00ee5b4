// Trace outputs on disk, one implementation per platform (file_output_posix.cpp, file_output_win.cpp):
// the one way the recorder and the export write files. Writes retry partial and interrupted calls;
// flushes retry interrupted calls; every failure throws with the text of the output's use followed by
// the path and the system's reason: "Write failed; output is incomplete (/data/a.blf: No space left on
// device)".
#pragma once

#include "core/formats/trace_output.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace tvr {

// Makes the output for one path; tests supply their own to inject failures.
using OutputOpener = std::function<std::unique_ptr<TraceOutput>(const std::filesystem::path&)>;

// What a recording part's failures say.
inline constexpr std::string_view part_write_failed = "Disk recording failed; capture stopped";
inline constexpr std::string_view part_flush_failed = "Recording flush failed";
inline constexpr std::string_view part_create_failed =
    "Cannot create recording part; choose a new recording filename";

// What an export's failures say.
inline constexpr std::string_view export_write_failed = "Write failed; output is incomplete";
inline constexpr std::string_view export_flush_failed = "Could not flush output file";

// Creates a recording part, failing when `path` exists (never overwrites); readable by other programs
// while it grows. Throws "Cannot create recording part; choose a new recording filename (PATH: REASON)".
// The part is positioned; close() releases it and does not fail.
std::unique_ptr<TraceOutput> create_part_file(const std::filesystem::path& path);

// Prepares a file that replaces `target` only when complete: the bytes go to a new temporary file in
// the target's directory, and close() makes them durable and then puts the file in place of the
// target ("Write failed; output is incomplete" when that fails). Without a successful close() the
// target stays as it was. Writing through a symbolic link replaces the file it points at; an existing
// target keeps its permissions. A target that is a device or a pipe (/dev/null, a FIFO, or a link to
// one) is written in place instead: nothing is renamed over it, and it cannot be patched afterwards.
// Throws "Cannot open file (REASON)" when the file cannot be created.
std::unique_ptr<TraceOutput> replace_file(const std::filesystem::path& target);

} // namespace tvr
