// The format modules the registry lists, one function per module (defined in <name>_format.cpp).
// A new format adds its line here and in trace_formats() (registry.cpp).
#pragma once

#include "core/formats/registry.h"

namespace tvr {

const TraceFormat& asc_format();
const TraceFormat& blf_format();
const TraceFormat& candump_format();
const TraceFormat& lin_csv_format();
const TraceFormat& mf4_format();
const TraceFormat& trc_format();

} // namespace tvr
