// The output file of a conversion: written beside the target under a temporary name and put in its
// place only once complete, so that a failed conversion leaves an existing file as it was. Positioned,
// so that a BLF writer can patch its header totals.
#pragma once

#include "core/formats/trace_output.h"

#include <filesystem>
#include <memory>

namespace tvr::convert_cli {

// Throws "Cannot create OUTPUT (reason)" when the temporary file cannot be made.
std::unique_ptr<TraceOutput> replacing_output(const std::filesystem::path& target);

} // namespace tvr::convert_cli
