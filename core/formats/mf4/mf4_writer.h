// The MF4 writer: MDF 4.11 bus logging, one unsorted data group whose records go out in DZ blocks.
#pragma once

#include "core/formats/trace_writer.h"

#include <memory>

namespace tvr {

// Throws std::runtime_error for tick rate 0 and for an output that cannot be rewritten (MF4 links
// each block from the one before, patched in place).
std::unique_ptr<TraceWriter> make_mf4_writer(TraceOutput& output, const WriterSettings& settings);

} // namespace tvr
