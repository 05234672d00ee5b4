// A trace file of any size, or a whole recording, read through a sparse index instead of into memory:
// an entry every few thousand frames (file, byte range, first time, count, the reader state to start
// from and which messages the block holds). The index is built in the background on every core, the
// file cut at record ends into stretches that are scanned side by side, and can be read while it
// grows; frames of the blocks being looked at are read on demand into a bounded cache.
#pragma once

#include "core/formats/index/chunk_scan.h"
#include "core/formats/registry.h"
#include "core/frame_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tvr {

struct IndexOptions {
    std::uint32_t block_frames = 4096;     // frames per index entry (fewer at the end of a stretch)
    std::uint64_t stretch_bytes = 8 << 20; // bytes one thread scans at a time
    unsigned threads = 0;                  // scanning threads; 0: one per core
    std::size_t cache_blocks = 64;         // blocks of frames kept in memory (and at most as many
                                           // frames as that many full blocks hold)
    std::uint64_t head_bytes = 1 << 20;    // a file's start read before its stretches are planned
    // Once indexed, the last file is followed as it grows (a torn last record waits until it is
    // whole), and new parts of its recording as they appear.
    bool follow = false;
};

struct IndexProgress {
    std::uint64_t bytes = 0;       // bytes indexed, from the start of the first file
    std::uint64_t total_bytes = 0; // of every file
    std::uint64_t frames = 0;
    bool done = false;
    std::string error; // why indexing stopped before the end; empty when it did not
};

// The capture facts a trace's records give (the last of each kind read).
struct TraceFacts {
    bool capture_line = false;
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop_reason;
};

class IndexedTrace final : public FrameSource {
public:
    // Whether files of the format can be read through an index (its reader resumes at record ends).
    static bool can_index(const TraceFormat& format);

    // Starts indexing `files` (one trace, or a recording's parts in order) in the background. Throws
    // std::runtime_error when the format cannot be indexed.
    IndexedTrace(const TraceFormat& format, std::vector<std::filesystem::path> files,
                 IndexOptions options = {});
    ~IndexedTrace() override;
    IndexedTrace(const IndexedTrace&) = delete;
    IndexedTrace& operator=(const IndexedTrace&) = delete;

    std::uint64_t size() const override;
    std::uint32_t tick_hz() const override;
    std::size_t read(std::uint64_t first, std::span<Frame> out) const override;
    std::vector<MarkerEvent> markers() const override;
    std::uint64_t position_at_time(std::uint64_t time) const override;
    MessageSummaries messages() const override;
    std::optional<std::uint64_t> scan(std::uint64_t first, std::uint64_t last, bool forward,
                                      const KeyTest* wanted, const FrameVisit& visit,
                                      const std::atomic<bool>* cancel = nullptr) const override;
    // The end of the index block that holds `position`.
    std::uint64_t piece_end(std::uint64_t position) const override;

    IndexProgress progress() const;
    // Waits until the index is complete (or indexing failed).
    void wait() const;
    // What the reader reported over the part indexed so far (frames, skipped kinds, unreadable
    // records, a cut end, the time resolution, the start time).
    ReadSummary summary() const;
    TraceFacts facts() const;
    // The files read, in order (a followed recording gains parts).
    std::vector<std::filesystem::path> files() const;
    const TraceFormat& format() const { return format_; }
    std::size_t block_count() const;

private:
    struct Slot {
        index::Stretch stretch;
        std::unique_ptr<index::Scanned> scanned;
        std::string error;
        bool claimed = false;
        bool finished = false;
    };
    struct Mark {
        index::PendingMark read;
        bool placed = false;
        std::uint64_t position = 0;
        std::uint64_t ns = 0;
    };

    // A placed mark: the position of its frame.
    struct Placed {
        std::uint64_t position = 0;
        std::uint64_t ns = 0;
        std::uint32_t number = 0;
    };

    void build();
    // Follows the last file's growth and new parts until stopped; `previous` is the reader where
    // the index ends.
    void follow(std::shared_ptr<TraceReader> previous, std::uint64_t tail);
    void finish(std::string error);
    std::uint64_t ns_at(std::uint64_t position) const;
    std::vector<Placed> placed_marks() const;
    void work();
    // Plans a file's stretches; `merge_some` merges what the workers have finished meanwhile.
    void plan_file(std::uint32_t file, index::Seed& seed, std::uint64_t& before, bool last,
                   const std::function<void()>& merge_some);
    void merge(index::Scanned& scanned, std::uint64_t bytes_before);
    void reseed(std::size_t from, std::uint32_t file, const index::Seed& seed);
    void place_marks(bool all);
    std::uint64_t upper_bound_ns(std::uint64_t end, std::uint64_t ns) const;
    std::shared_ptr<const std::vector<Frame>> block_frames(std::size_t block) const;
    // The block's frames when the cache holds them, else null; read() and the marks fill the cache.
    std::shared_ptr<const std::vector<Frame>> cached_block(std::size_t block) const;
    // Reads the block's frames into `out`, past the cache.
    void read_block(std::size_t block, std::vector<Frame>& out) const;
    void keep_block(std::size_t block, std::shared_ptr<const std::vector<Frame>> frames) const;
    std::size_t block_of(std::uint64_t position) const; // under the shared lock
    void copy_out(const Frame& in, Frame& out, std::uint64_t position, std::uint64_t divisor,
                  const std::vector<Placed>& marks) const;

    const TraceFormat& format_;
    std::deque<std::filesystem::path> files_; // appended under lock_ while following
    std::vector<std::uint64_t> file_start_;   // bytes of the files before each; the builder's own
    IndexOptions options_;

    // The index: written by the building thread, read by anyone.
    mutable std::shared_mutex lock_;
    std::vector<index::Block> blocks_;
    std::vector<index::Seed> seeds_;
    std::vector<std::uint64_t> key_bits_;
    std::vector<MessageKey> keys_;
    std::unordered_map<std::uint64_t, std::uint32_t> key_numbers_;
    std::map<MessageKey, MessageSummary> messages_; // times in nanoseconds
    std::vector<Mark> marks_;
    ReadSummary summary_;
    TraceFacts facts_;
    std::uint64_t frames_ = 0;
    std::uint64_t last_ns_ = 0;
    IndexProgress progress_;
    std::atomic<std::uint32_t> tick_hz_{4000};

    // The stretches to scan, claimed by the workers in order.
    mutable std::mutex work_lock_;
    mutable std::condition_variable work_changed_;
    std::deque<Slot> slots_;
    std::size_t next_slot_ = 0;
    std::uint32_t planning_file_ = ~std::uint32_t{0}; // the file being cut into stretches
    index::Seed planning_seed_;                       // what its next stretches start from
    bool planned_ = false;
    bool built_ = false;
    std::atomic<bool> stop_{false};

    // Blocks read lately, newest first.
    mutable std::mutex cache_lock_;
    mutable std::list<std::pair<std::size_t, std::shared_ptr<const std::vector<Frame>>>> cache_;
    mutable std::uint64_t cached_frames_ = 0;

    std::vector<std::thread> workers_;
    std::thread builder_; // last: it uses everything above
};

} // namespace tvr
