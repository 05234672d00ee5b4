// The MF4 reader: the block stream's records merged into time order and handed to a sink.
#pragma once

#include "core/formats/trace_reader.h"

#include <memory>

namespace tvr {

std::unique_ptr<TraceReader> make_mf4_reader(TraceSink& sink);

} // namespace tvr
