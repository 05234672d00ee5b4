// Reading frames through the index: the blocks in view read on demand into a bounded cache, times
// converted to ticks and marks put on their frames as they are handed out.
#include "core/formats/index/indexed_trace.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace tvr {

namespace {

// Answers questions about a trace by position or time from its list of blocks, reading file bytes
// only for the blocks an answer needs. A position is mapped to its block, the block's frames come
// from the cache or the file, and copy_out turns each frame handed out from nanoseconds into
// ticks. lock_ guards the index tables and cache_lock_ the cache. lock_ is let go before frames
// are fetched, because read_block takes it again and a shared_mutex must not be locked twice by
// one thread. Cached frames keep nanoseconds, so searches by time compare those.
constexpr std::uint64_t ns_per_s = 1'000'000'000;

} // namespace

// Time of one frame in nanoseconds, not ticks. The position must lie within the trace, since it
// indexes the block's frames unchecked.
std::uint64_t IndexedTrace::ns_at(std::uint64_t position) const
{
    std::size_t b = 0;
    std::uint64_t first = 0;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        b = block_of(position);
        first = blocks_[b].first;
    }
    return (*block_frames(b))[static_cast<std::size_t>(position - first)].time;
}

// The first position before `end` whose frame is later than `ns` (frames in time order): the block
// found by the times of the blocks' first frames, then the position in that block, which is all that
// is read.
std::uint64_t IndexedTrace::upper_bound_ns(std::uint64_t end, std::uint64_t ns) const
{
    // With blocks starting at 0, 100 and 200 and at 0, 1000 and 2000 ns, end 250 and ns 1500 leave
    // positions 101 to 200 to search, all in the middle block.
    std::uint64_t low = 0;
    std::uint64_t high = end;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        const auto stop = std::partition_point(blocks_.begin(), blocks_.end(),
                                               [end](const index::Block& b) { return b.first < end; });
        const auto after = std::partition_point(blocks_.begin(), stop,
                                                [ns](const index::Block& b) { return b.first_ns <= ns; });
        if (after == blocks_.begin())
            return 0; // the first frame is already later
        // That block's first frame is known to be no later than `ns`, so the answer lies past it.
        low = std::prev(after)->first + 1;
        if (after != stop)
            high = after->first;
    }
    // Each `mid` falls in the same block, so after the first ns_at the others normally find it in
    // the cache.
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (ns_at(mid) <= ns)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The last block starting at or before `position`: with starts 0, 100 and 200, position 150 gives
// block 1. The caller holds lock_, and there must be at least one block, or the subtraction wraps.
// A position past the end gives the last block.
std::size_t IndexedTrace::block_of(std::uint64_t position) const
{
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), position,
                               [](std::uint64_t p, const index::Block& b) { return p < b.first; });
    return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

// Null when the block is not held. A hit moves to the front, which keeps the list ordered by last
// use for keep_block to drop from the back. The shared pointer keeps the frames alive for the
// caller even if the block is dropped meanwhile.
std::shared_ptr<const std::vector<Frame>> IndexedTrace::cached_block(std::size_t block) const
{
    std::lock_guard<std::mutex> hold(cache_lock_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == block) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    }
    return nullptr;
}

// Entry, seed and path are copied under the lock, so the slow file read runs without it. Throws
// when the file no longer gives the frames the index expects.
void IndexedTrace::read_block(std::size_t block, std::vector<Frame>& out) const
{
    index::Block entry;
    index::Seed seed;
    std::filesystem::path path;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        entry = blocks_[block];
        seed = seeds_[entry.seed];
        path = files_[entry.file];
    }
    index::read_block(format_, path, entry, *seed, out);
}

void IndexedTrace::keep_block(std::size_t block, std::shared_ptr<const std::vector<Frame>> frames) const
{
    // Declared before the lock guard, hence destroyed after it: freeing large vectors does not
    // hold up other threads.
    std::vector<std::shared_ptr<const std::vector<Frame>>> dropped; // freed outside the lock
    std::lock_guard<std::mutex> hold(cache_lock_);
    for (const auto& [held, _] : cache_)
        if (held == block)
            return; // read meanwhile by another thread
    // Counted before the move below, which empties `frames`.
    cached_frames_ += frames->size();
    cache_.emplace_front(block, std::move(frames));
    // Bounded by frames: a format's blocks may hold more than block_frames (BLF ends them with a
    // container).
    const std::uint64_t most = std::uint64_t{options_.cache_blocks} * options_.block_frames;
    // The two newest blocks stay however large they are. With cache_blocks 8 and block_frames 4096
    // the bound is 32768 frames, so a fourth block of 10000 frames pushes out the oldest.
    while (cache_.size() > 2 && (cache_.size() > options_.cache_blocks || cached_frames_ > most)) {
        cached_frames_ -= cache_.back().second->size();
        dropped.push_back(std::move(cache_.back().second));
        cache_.pop_back();
    }
}

// No lock is held across the read, so two threads may read the same block at once. keep_block then
// keeps the first copy, and each caller goes on with its own.
std::shared_ptr<const std::vector<Frame>> IndexedTrace::block_frames(std::size_t block) const
{
    if (auto frames = cached_block(block))
        return frames;
    auto frames = std::make_shared<std::vector<Frame>>();
    read_block(block, *frames);
    keep_block(block, frames);
    return frames;
}

std::uint64_t IndexedTrace::size() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return frames_;
}

std::uint32_t IndexedTrace::tick_hz() const
{
    return tick_hz_.load();
}

std::size_t IndexedTrace::block_count() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return blocks_.size();
}

// Marks without a frame are left out. The result follows the order of marks_, so callers that hand
// it to copy_out sort it by position first.
std::vector<IndexedTrace::Placed> IndexedTrace::placed_marks() const
{
    std::vector<Placed> placed;
    std::shared_lock<std::shared_mutex> hold(lock_);
    for (const Mark& mark : marks_)
        if (mark.placed && mark.position != ~std::uint64_t{0})
            placed.push_back({mark.position, mark.ns, mark.read.number});
    return placed;
}

// `divisor` is nanoseconds per tick: at 1 MHz it is 1000, and 1234567 ns becomes tick 1234.
// `marks` must be sorted by position for the binary search.
void IndexedTrace::copy_out(const Frame& in, Frame& out, std::uint64_t position, std::uint64_t divisor,
                            const std::vector<Placed>& marks) const
{
    out = in;
    out.time = in.time / divisor;
    // Keeps the low 32 bits of the tick count, so it wraps where `time` does not.
    out.raw_tick = static_cast<std::uint32_t>(out.time);
    if (marks.empty())
        return;
    auto it = std::lower_bound(marks.begin(), marks.end(), position,
                               [](const Placed& m, std::uint64_t p) { return m.position < p; });
    // Several marks may share a frame. Mark 1 sets bit 0 and mark 3 adds the value 4.
    for (; it != marks.end() && it->position == position; ++it)
        out.marker_bits |= static_cast<std::uint8_t>(1u << (it->number - 1));
}

// Returns how many frames were filled in, fewer than asked only at the trace's end. From position
// 90 with room for 30 and blocks of 100, it takes 10 frames from the first block and 20 from the
// next.
std::size_t IndexedTrace::read(std::uint64_t first, std::span<Frame> out) const
{
    const std::uint64_t divisor = ns_per_s / tick_hz();
    std::vector<Placed> marks = placed_marks();
    std::sort(marks.begin(), marks.end(),
              [](const Placed& a, const Placed& b) { return a.position < b.position; });
    std::size_t done = 0;
    // Taken once, so the call works to one end even if the index grows meanwhile.
    const std::uint64_t total = size();
    while (done < out.size() && first + done < total) {
        const std::uint64_t at = first + done;
        std::size_t b = 0;
        std::uint64_t block_first = 0;
        {
            std::shared_lock<std::shared_mutex> hold(lock_);
            b = block_of(at);
            block_first = blocks_[b].first;
        }
        const auto frames = block_frames(b);
        for (std::size_t i = static_cast<std::size_t>(at - block_first);
             i < frames->size() && done < out.size(); ++i) {
            copy_out((*frames)[i], out[done], first + done, divisor, marks);
            ++done;
        }
    }
    return done;
}

std::vector<MarkerEvent> IndexedTrace::markers() const
{
    const std::uint64_t divisor = ns_per_s / tick_hz();
    std::vector<MarkerEvent> out;
    for (const Placed& mark : placed_marks())
        out.push_back({static_cast<std::uint32_t>(mark.position), mark.ns / divisor, mark.number});
    return out;
}

// First position whose frame is at or after tick `time`, or the frame count when there is none.
// Both searches rely on frames being in time order.
std::uint64_t IndexedTrace::position_at_time(std::uint64_t time) const
{
    // The start of the tick: at 1 MHz tick 5 means 5000 ns, so a frame at 5400 ns, shown as tick
    // 5, is still found.
    const std::uint64_t ns = time * (ns_per_s / tick_hz());
    std::size_t b = 0;
    std::uint64_t block_first = 0;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        // The first block whose last frame is not too early must contain the answer, so only that
        // block is read.
        auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                       [ns](const index::Block& block) { return block.last_ns < ns; });
        if (it == blocks_.end())
            return frames_;
        b = static_cast<std::size_t>(it - blocks_.begin());
        block_first = it->first;
    }
    const auto frames = block_frames(b);
    auto at =
        std::partition_point(frames->begin(), frames->end(), [ns](const Frame& f) { return f.time < ns; });
    return block_first + static_cast<std::uint64_t>(at - frames->begin());
}

MessageSummaries IndexedTrace::messages() const
{
    const std::uint64_t divisor = ns_per_s / tick_hz();
    MessageSummaries out;
    std::shared_lock<std::shared_mutex> hold(lock_);
    for (const auto& [key, m] : messages_)
        out[key] = {m.count, m.first_time / divisor, m.last_time / divisor};
    return out;
}

// Visits the wanted frames of [first, last) in either direction and returns the position where
// `visit` said false. Null means the range was used up or the scan was cancelled; the caller has
// to tell these apart by its own flag.
std::optional<std::uint64_t> IndexedTrace::scan(std::uint64_t first, std::uint64_t last, bool forward,
                                                const KeyTest* wanted, const FrameVisit& visit,
                                                const std::atomic<bool>* cancel) const
{
    last = std::min(last, size());
    if (first >= last)
        return std::nullopt;
    const std::uint64_t divisor = ns_per_s / tick_hz();
    std::vector<Placed> marks = placed_marks();
    std::sort(marks.begin(), marks.end(),
              [](const Placed& a, const Placed& b) { return a.position < b.position; });
    // Which of the trace's messages the search wants, decided once per message.
    std::vector<char> wants;
    std::size_t b_first = 0;
    std::size_t b_last = 0;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        b_first = block_of(first);
        b_last = block_of(last - 1);
        if (wanted)
            for (const MessageKey& key : keys_)
                wants.push_back((*wanted)(key) ? 1 : 0);
    }
    // Tests the block's message bits, so a block without a wanted message is never read from the
    // file.
    auto may_hold = [&](std::size_t b) {
        if (!wanted)
            return true;
        std::shared_lock<std::shared_mutex> hold(lock_);
        const index::Block& block = blocks_[b];
        for (std::uint32_t w = 0; w < block.key_words; ++w) {
            std::uint64_t word = key_bits_[block.keys + w];
            while (word != 0) {
                // Bit 5 of word 1 is message 69. Clearing the lowest set bit then moves on to the
                // next message.
                const std::size_t k = w * 64 + static_cast<unsigned>(std::countr_zero(word));
                word &= word - 1;
                // A message numbered after `wants` was filled has no verdict yet, so its block is
                // read and the frames are tested one by one.
                if (k >= wants.size() || wants[k])
                    return true;
            }
        }
        return false;
    };
    Frame frame{};
    // Blocks gone over whole by a scan of one block (a piece of whole-trace work) or deep into a long
    // scan go past the cache: they are seldom read again soon. The others are kept: a block cut at a
    // scan's end is likely read again (by the scan of the next piece, or to show the rows found), and
    // so are the few blocks a filtered view's rows come from.
    constexpr std::size_t kept_per_scan = 32;
    const bool one_block = b_first == b_last;
    std::size_t read_here = 0;
    std::vector<Frame> own;
    for (std::size_t step = 0; step <= b_last - b_first; ++step) {
        // Looked at once per block, so a cancelled scan still finishes the block it is in.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        // Counting steps upward avoids an unsigned index running below zero when going backward to
        // block 0.
        const std::size_t b = forward ? b_first + step : b_last - step;
        if (!may_hold(b))
            continue;
        std::uint64_t block_first = 0;
        {
            std::shared_lock<std::shared_mutex> hold(lock_);
            block_first = blocks_[b].first;
        }
        std::shared_ptr<const std::vector<Frame>> cached = cached_block(b);
        if (!cached)
            read_block(b, own);
        const std::vector<Frame>& frames = cached ? *cached : own;
        // Clips the block to the range: for [150, 420) over blocks of 100, the first gives 150 to
        // 200 and the last 400 to 420.
        const std::uint64_t from = std::max(first, block_first);
        const std::uint64_t to = std::min(last, block_first + frames.size());
        std::optional<std::uint64_t> stop;
        for (std::uint64_t i = 0; i < to - from; ++i) {
            const std::uint64_t p = forward ? from + i : to - 1 - i;
            const Frame& in = frames[static_cast<std::size_t>(p - block_first)];
            if (wanted && !(*wanted)(message_key(in)))
                continue;
            copy_out(in, frame, p, divisor, marks);
            if (!visit(p, frame)) {
                stop = p;
                break;
            }
        }
        const bool whole = !stop && from == block_first && to == block_first + frames.size();
        // read_here counts just the whole blocks read from the file in a scan of several; the
        // first 32 are kept and later ones reuse `own`. A block where the visit stopped is not
        // whole, so it is kept.
        if (!cached && !(whole && (one_block || ++read_here > kept_per_scan))) {
            keep_block(b, std::make_shared<const std::vector<Frame>>(std::move(own)));
            own = {}; // the next block is read into a new one
        }
        if (stop)
            return stop;
    }
    return std::nullopt;
}

// End of the block holding `position`, for cutting work at block borders: in a block of 50 frames
// from 100, position 120 gives 150.
std::uint64_t IndexedTrace::piece_end(std::uint64_t position) const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    if (position >= frames_)
        return frames_;
    const index::Block& block = blocks_[block_of(position)];
    return block.first + block.count;
}

IndexProgress IndexedTrace::progress() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return progress_;
}

// Blocks until built_ is set, and returns at once if it already is. The condition is checked again
// on each wake-up, so a spurious one does no harm.
void IndexedTrace::wait() const
{
    std::unique_lock<std::mutex> hold(work_lock_);
    work_changed_.wait(hold, [this] { return built_; });
}

ReadSummary IndexedTrace::summary() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return summary_;
}

TraceFacts IndexedTrace::facts() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return facts_;
}

} // namespace tvr
