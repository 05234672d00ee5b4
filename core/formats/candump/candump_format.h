// The candump log module (line layout and what the format carries: candump_lines.h).
//
// Reading: every interface name is given a bus when it first appears. A name ending in a number 0 to
// 63 (can0, vcan1, slcan12) takes that bus when it is free; any other name takes the first free bus,
// in order of appearance. Once all 64 buses are taken, frames of further interfaces are skipped and
// counted by name ("frames on channel can64"). Error frames go to the sink's error_frame() with their
// class, 8 bytes and direction (core/formats/error_frame.h). Times count from the whole second of the
// first frame or error frame, which becomes the trace's wall-clock start. Lines that are no candump
// lines count as unreadable.
//
// Writing: bus N is written as the name the input gave it (when the conversion's reader names buses)
// or as "canN"; times are the start time plus the frame's time, to the microsecond. When the trace's
// directions are known (WriterSettings::directions) every line ends in " R" or " T" as "candump -x"
// writes it, else only sent frames end in " T". A classic DLC of 9 to 15 follows the 8 bytes as "_9"
// to "_F". Error frames are written as "candump -L" writes them (20000080#0000000000000000). LIN frames are
// refused; marks, capture facts, stop reasons and notes have no place in the format and are left out.
#pragma once

#include "core/formats/bus_names.h"
#include "core/formats/registry.h"

#include <memory>

namespace tvr {

// A writer that takes the bus names from `names` (may be null: "can0", "can1", "can2").
std::unique_ptr<TraceWriter> make_candump_writer(TraceOutput& output, const WriterSettings& settings,
                                                 const BusNaming* names);

} // namespace tvr
