// Whether an opened trace is read through its index rather than into the frame store: a format whose
// reader resumes at record ends, holding more frames than the store keeps.
#pragma once

#include "core/formats/index/indexed_trace.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace tvr {

// `path` (all parts of its recording) read through an index, when its format allows it and the trace
// holds more than `frame_limit` frames, judged from its first megabyte; null otherwise (it is then
// read into the store). Throws std::runtime_error when the file is no trace this program reads.
std::unique_ptr<IndexedTrace> index_when_long(const std::filesystem::path& path, std::size_t frame_limit,
                                              IndexOptions options = {});

} // namespace tvr
