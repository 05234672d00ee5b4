// A trace on disk read straight through once, its error frames with it: a file of any size goes
// through an analysis with the memory of one read block and without an index (which a reading by
// position, core/formats/index/indexed_trace.h, builds first).
#pragma once

#include "analysis/frame_stream.h"
#include "core/formats/trace_reader.h"

#include <filesystem>
#include <vector>

namespace tvr {

class TraceFileStream final : public FrameStream {
public:
    // The chosen file stands for every part of its recording, as Open trace reads it. Throws when no
    // readable format has the file's extension.
    explicit TraceFileStream(const std::filesystem::path& chosen);

    // Readers give times in nanoseconds.
    std::uint32_t tick_hz() const override { return 1'000'000'000; }
    // Throws "Cannot open trace NAME (reason)", "Cannot read trace NAME (reason)", and "NAME is not a
    // trace this program reads (...)" for a file that is not what it claims.
    void read(FrameVisitor& visitor, const ReadProgress& progress = {}) override;

    const std::vector<std::filesystem::path>& files() const { return files_; }
    // What the last read() found, over every part.
    const ReadSummary& summary() const { return summary_; }

private:
    std::vector<std::filesystem::path> files_;
    ReadSummary summary_;
};

} // namespace tvr
