// The unsaved capture of a window ended where nobody can be asked (logout, shutdown, a kill): it is
// written to a recovery trace in the user's data folder, named with its time, and offered at the next
// start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvr {

class Engine;

// "unsaved-capture-2027-01-03_22-14-05.asc" in `folder`, the time of day local (made unique with
// "-2", "-3", ... when a trace of that second is there already).
std::filesystem::path recovery_trace_path(const std::filesystem::path& folder, std::int64_t unix_ns);

// The recovery traces in `folder`, oldest first; none when the folder is not there.
std::vector<std::filesystem::path> recovery_traces(const std::filesystem::path& folder);

// Ends the capture as Stop does and closes its recording, then writes an unsaved capture to a new
// recovery trace in `folder` (made when missing). Returns its path; empty when nothing was unsaved.
// Never asks anything; throws only when the trace cannot be written (the capture stays unsaved).
std::filesystem::path save_for_recovery(Engine& engine, const std::filesystem::path& folder);

} // namespace tvr
