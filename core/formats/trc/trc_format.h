// The TRC module (line layouts and what the format carries: trc_lines.h; the written layout:
// trc_write.h).
//
// Reading: versions 1.0 to 2.1, told apart by ";$FILEVERSION" (none: 1.0) and, in 2.x, laid out by
// ";$COLUMNS". Bus n (counted from 1) is bus n-1; files without a bus column are bus 0; frames on
// buses above 64 are skipped and counted ("frames on channel 65"). Error frames go to the sink's
// error_frame() (what of them maps: core/formats/error_frame.h); status, error-counter and event lines
// are skipped and counted by kind, as are lines of types this reader does not know.
// Times are offsets from the first file's ";$STARTTIME", which is the trace's wall-clock start; a later
// part's offsets are moved by the difference of its start. The bus table comment names the buses.
//
// Writing: version 2.1 with CAN FD; the start time is the writer's start rounded down to 216 us (see
// trc_start_time), message numbers count from 1 in every file, error frames are ER lines, marks are
// event lines and capture facts, stop reasons and notes are comment lines. LIN frames are refused.
#pragma once

#include "core/formats/bus_names.h"
#include "core/formats/registry.h"

#include <memory>

namespace tvr {

// A writer whose bus table names the first three buses after `names` (may be null: "can0", "can1",
// "can2"); frames on higher buses are written with their number.
std::unique_ptr<TraceWriter> make_trc_writer(TraceOutput& output, const WriterSettings& settings,
                                             const BusNaming* names);

} // namespace tvr
