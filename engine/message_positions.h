// Where each message's retained frames are, in store order, so that the scroll log can show a frame's
// Count, Rate, Period and Jitter as they stood when that frame arrived rather than as they stand now.
// It follows the store as a reader while it is wanted (four bytes and one look-up per appended
// frame); while it is not, it keeps nothing and reads the store afresh when next asked.
#pragma once

#include "core/frame_stats.h"
#include "engine/frame_store.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

namespace tvr {

class MessagePositions final : public FrameStoreReader {
public:
    // Subscribes to `store` (empty or not) until destroyed; `wanted` says whether to keep up with it
    // (none: always).
    explicit MessagePositions(FrameStore& store, std::function<bool()> wanted = {});
    ~MessagePositions();
    MessagePositions(const MessagePositions&) = delete;
    MessagePositions& operator=(const MessagePositions&) = delete;

    // For frame `index` of the store: `count` is the number of its message's frames up to and
    // including it (trimmed ones too), `stats` holds the intervals up to it as the message's
    // statistics held them just after it arrived (the window of FrameStats, from the frames still
    // retained). False when no such frame is retained.
    bool at(std::size_t index, FrameStats& stats, std::uint64_t& count) const;
    // Changes with every append, trim and clear: what at() answered for an index may differ since.
    std::uint64_t generation() const { return generation_; }

    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore& store, std::size_t count) override;
    void frames_cleared(const FrameStore& store) override;

private:
    struct Message {
        // Positions of its retained frames, counted from the first frame since the positions were
        // last read afresh, modulo 2^32: fewer than 2^32 frames are ever retained, so the difference
        // to the store's first position is the store index.
        std::deque<std::uint32_t> positions;
        std::uint64_t dropped = 0; // its frames trimmed from the store
    };

    // Reads the whole store when the positions were let go: the frames trimmed before are what the
    // store's statistics count beyond those retained.
    void catch_up() const;
    void add(std::size_t first, std::size_t count) const;

    FrameStore& store_;
    std::function<bool()> wanted_;
    // Kept up with the store while wanted, read afresh when asked after a time without.
    mutable std::unordered_map<std::uint64_t, Message> messages_;
    mutable std::uint64_t trimmed_ = 0; // frames dropped from the store's front since read afresh
    mutable bool current_ = true;
    std::uint64_t generation_ = 0;
};

} // namespace tvr
