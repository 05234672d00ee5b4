// Writing BLF: inner objects collected into containers of at most 128 KiB, each packed as one
// complete zlib stream (on worker threads, see blf_packer.h), and the file header with the
// statistics (object count, sizes, start and end time).
#pragma once

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/blf_layout.h"
#include "core/formats/blf/blf_packer.h"
#include "core/formats/error_frame.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

// Worker threads a writer packs with by default: a few, leaving a core for the capture.
unsigned blf_default_threads();

class BlfEncoder {
public:
    // `start_unix_ns`: wall-clock time of time zero (0 when unknown, written as an all-zero date); the
    // header holds it in whole milliseconds, so object times count from that millisecond.
    // `threads` 0 packs on the caller's thread.
    explicit BlfEncoder(std::int64_t start_unix_ns, int level = blf_default_level,
                        unsigned threads = blf_default_threads());

    // Each adds one object at `ns` from time zero; when it does not fit the open container, that
    // container is queued for packing first. Frames are validated (tvr::validate's message); nothing
    // is added when one throws.
    void frame(const Frame& frame, std::uint64_t ns);
    void marker(std::uint32_t number, std::uint64_t ns);
    void error_frame(const ErrorFrameEvent& event, std::uint64_t ns);
    void text(std::string_view text, std::uint64_t ns);

    // Adds a text alone in a stored (uncompressed) container of its own, after everything before it.
    void stored_text(std::string_view text, std::uint64_t ns);

    // Queues the open container, when it holds anything, for packing.
    void pack();
    // Moves finished containers, in order, to packed(); with `all`, waits for every queued one.
    void collect(bool all);
    // Complete containers not yet taken: the caller writes them out and clears the string.
    std::string& packed() { return packed_; }
    const std::string& packed() const { return packed_; }
    // Uncompressed bytes in the open container.
    std::size_t open_bytes() const { return open_.size(); }
    std::uint32_t open_objects() const { return open_objects_; }
    bool idle() const { return open_.empty() && packer_.queued() == 0; }
    // Objects and frames in packed() and taken before.
    std::uint32_t packed_objects() const { return packed_objects_; }
    std::uint32_t packed_frames() const { return packed_frames_; }
    // Frames added so far.
    std::uint64_t frames() const { return frames_; }

    // The file header for a file of `file_size` bytes holding what was collected so far; file size 0
    // marks a file still being written.
    std::string header(std::uint64_t file_size) const;

private:
    void room(std::size_t bytes);
    void added(std::uint64_t ns, bool frame);

    BlfPacker packer_;
    std::int64_t start_unix_ns_;
    std::string open_;
    std::string packed_;
    std::uint32_t open_objects_ = 0;
    std::uint32_t open_frames_ = 0;
    std::uint32_t packed_objects_ = 0;
    std::uint32_t packed_frames_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t uncompressed_ = blf_file_header_size;
    std::uint64_t open_last_ns_ = 0;   // latest object time in the open container
    std::uint64_t packed_last_ns_ = 0; // latest object time collected
};

} // namespace tvr
