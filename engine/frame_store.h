// The retained capture: its frames in arrival order, each message's statistics, and the user's
// markers. Whoever shows or derives something from the frames (the frame list, the plots, the signal
// rows) subscribes as a FrameStoreReader and is told what changed, so that it never has to rescan the
// store to find what is new.
#pragma once

#include "core/frame.h"
#include "core/frame_stats.h"
#include "engine/chunked_list.h"
#include "engine/stats_index.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvr {

class FrameStore;

// Told of every change of a FrameStore, on the thread that changes it (the window thread), after the
// store has changed. Index i names the store's frame i at the moment of the call; a trim moves every
// later frame down. A reader that needs positions that survive trims adds first_sequence().
class FrameStoreReader {
public:
    // Frames [first, first + count) were appended, with their statistics already counted.
    virtual void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) = 0;
    // The oldest `count` frames were dropped; statistics and markers were moved down already.
    virtual void frames_trimmed(const FrameStore& store, std::size_t count) = 0;
    // Everything was dropped, or replaced by an opened trace.
    virtual void frames_cleared(const FrameStore& store) = 0;
    // A marker was placed on the newest frame (its marker bits changed). Readers that do not show
    // markers need not care.
    virtual void marker_added(const FrameStore&, const MarkerEvent&) {}

protected:
    ~FrameStoreReader() = default;
};

class FrameStore {
public:
    using value_type = Frame;
    using const_iterator = ChunkedList<Frame>::const_iterator;

    FrameStore() = default;
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    std::size_t size() const { return frames_.size(); }
    bool empty() const { return frames_.empty(); }
    const Frame& operator[](std::size_t i) const { return frames_[i]; }
    const Frame& front() const { return frames_.front(); }
    const Frame& back() const { return frames_.back(); }
    const_iterator begin() const { return frames_.begin(); }
    const_iterator end() const { return frames_.end(); }
    // Frames dropped by trims since the last clear: frame i is the (first_sequence() + i)-th retained.
    std::uint64_t first_sequence() const { return trimmed_; }

    // Per-message statistics; their key order is the row order of the latest-per-message list.
    const StatsMap& stats() const { return stats_; }
    // Markers in the order they were placed; each names the index of its frame.
    const std::vector<MarkerEvent>& markers() const { return markers_; }

    // Appends the frames and counts them into the statistics, then tells the readers once. When a
    // frame's statistics refuse it (time going backwards) the frames before it and that frame stay,
    // the readers are told of them, and the error is raised.
    void append(std::span<const Frame> frames);
    // Drops the oldest `count` frames with their markers; a message whose newest frame goes keeps its
    // figures without a latest index.
    void drop_oldest(std::size_t count);
    // Drops everything and gives the memory back.
    void clear();
    // Takes `frames` (an opened trace, in time order) and its markers in place of everything retained:
    // the readers are told of a clear, then of the frames appended.
    void adopt(ChunkedList<Frame>&& frames, std::vector<MarkerEvent> markers);

    // Adds the event of marker `number` (1 to 3) on the newest frame; the store must not be empty.
    const MarkerEvent& add_marker(unsigned number);
    // Sets the marker's bit on its frame and tells the readers.
    void mark_frame(const MarkerEvent& event);
    // Replaces the markers (an opened trace brings its own); the frames' marker bits are not changed.
    void set_markers(std::vector<MarkerEvent> markers);

    void subscribe(FrameStoreReader& reader);
    void unsubscribe(FrameStoreReader& reader);

    // Bytes held for the frames, counting unused room in the last block.
    std::size_t reserved_bytes() const { return frames_.reserved_bytes(); }

private:
    ChunkedList<Frame> frames_;
    StatsMap stats_;
    detail::StatsIndex index_;
    std::vector<MarkerEvent> markers_;
    std::uint64_t trimmed_ = 0;
    std::vector<FrameStoreReader*> readers_;
};

} // namespace tvr
