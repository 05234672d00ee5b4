// Scanning one stretch of a trace file for its index: the blocks it falls into (an entry every few
// thousand frames), which messages each block holds, its marks and what the reader reported. Many
// stretches of one file are scanned side by side, each by a copy of a reader (TraceReader::resume).
#pragma once

#include "core/formats/registry.h"
#include "core/formats/trace_reader.h"
#include "core/frame.h"
#include "core/frame_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvr::index {

// One entry of the index: frames [first, first + count) are read from bytes [offset, end) of file
// `file` by a copy of reader state `seed`.
struct Block {
    std::uint64_t first = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::uint64_t first_ns = 0;
    std::uint64_t last_ns = 0;
    std::uint32_t count = 0;
    std::uint32_t file = 0;
    std::uint32_t seed = 0;
    std::uint32_t keys = 0; // where the block's message bits start in the index's bit store
    std::uint32_t key_words = 0;
    bool begins_file = false; // the reader's begin_file() comes first
    bool ends_file = false;   // the reader's end_file() comes last
};

// A mark as read: `follows` frames of the trace came before its record.
struct PendingMark {
    std::uint64_t follows = 0;
    std::uint64_t ns = 0;
    std::uint32_t number = 0;
};

using Seed = std::shared_ptr<const TraceReader>;

// Where a stretch is and what it starts from.
struct Stretch {
    std::uint32_t file = 0;
    std::filesystem::path path;
    std::uint64_t begin = 0;
    std::uint64_t end = 0; // bytes to scan; a head stretch stops sooner (head_bytes)
    bool begins_file = false;
    bool ends_file = false;
    bool head = false;
    Seed seed;
    // A head ends at the first cut after its first frame and this many bytes: so that the state the
    // stretches after it start from has met what a file names early (interface names).
    std::uint64_t head_bytes = 0;
    // The file may still be growing: the scan stops at its last record end, leaving a torn last
    // record until it is whole, and the file is not ended.
    bool open_tail = false;
};

// What a stretch held, with positions and message numbers of its own.
struct Scanned {
    Stretch stretch;
    std::uint64_t end = 0; // where the scan stopped
    std::vector<Block> blocks;
    std::vector<Seed> seeds; // [0] is stretch.seed; blocks whose reader state differs have their own
    std::vector<MessageKey> keys;
    std::vector<MessageSummary> messages; // per key, times in nanoseconds
    std::vector<std::uint64_t> key_bits;  // every block's bits over `keys`
    std::vector<PendingMark> marks;       // follows counted within the stretch
    std::optional<std::pair<bool, std::uint32_t>> capture;
    std::optional<std::string> stop;
    std::uint64_t frames = 0;
    bool in_order = true;
    ReadSummary summary;                // the reader's at the end (counts include the seed's)
    std::shared_ptr<TraceReader> final; // the reader where the scan stopped
};

// Scans a stretch. Throws std::runtime_error when the file cannot be read.
Scanned scan_stretch(const TraceFormat& format, const Stretch& stretch, std::uint32_t block_frames);

// Reads a block's frames (times in nanoseconds) into `out`. Throws std::runtime_error when the
// file no longer gives the frames the index found there.
void read_block(const TraceFormat& format, const std::filesystem::path& path, const Block& block,
                const TraceReader& seed, std::vector<Frame>& out);

// A reader in no file yet, to seed a first stretch with.
Seed fresh_seed(const TraceFormat& format);

// A sink that takes nothing (seeds are copied onto real sinks before use).
TraceSink& null_sink();

} // namespace tvr::index
