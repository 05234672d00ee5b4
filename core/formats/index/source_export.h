// Writing part of any frame source (a range of an indexed trace, a filtered view) to a file in a
// format of the registry, with the marks on its frames, streaming: memory stays the same for any size.
#pragma once

#include "core/formats/registry.h"
#include "core/frame_source.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace tvr {

struct SourceExport {
    std::uint64_t frames = 0;   // written
    std::uint64_t markers = 0;  // written
    std::uint64_t left_out = 0; // frames the format cannot carry
};

// Writes frames [first, last) of `source` to `path` in `format`, replacing the file only once it is
// complete; `directions`: the source's frames say their direction (WriterSettings::directions). Throws
// std::runtime_error with the user-facing text; a cancel leaves the file as it was and throws "Export
// cancelled".
SourceExport export_source(const FrameSource& source, std::uint64_t first, std::uint64_t last,
                           const TraceFormat& format, const std::filesystem::path& path,
                           std::int64_t start_unix_ns = 0, const std::atomic<bool>* cancel = nullptr,
                           bool directions = true);

} // namespace tvr
