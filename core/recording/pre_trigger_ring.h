// The frames (and marks) of the last seconds before a trigger, kept in memory while a recording on
// conditions waits. Bounded three ways: by time (the pre-trigger window), by a frame count and by
// bytes of memory. Memory grows with what is held and is never reserved up front.
#pragma once

#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tvr {

class PreTriggerRing {
public:
    // `window_ticks`: frames older than this before the newest are dropped. The frame bound is the
    // smaller of `max_frames` and what `max_bytes` holds; at least one frame.
    PreTriggerRing(std::uint64_t window_ticks, std::size_t max_frames, std::size_t max_bytes);

    // Adds the newest frame, dropping what falls out of the window or the bounds.
    void push(const Frame& frame);
    // A mark placed after the frames pushed so far.
    void push_marker(const MarkerEvent& event);
    // Drops frames (and marks) older than `time` minus the window.
    void drop_before_window(std::uint64_t time);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t capacity_bound() const { return bound_; }
    // Bytes the frames take now.
    std::size_t memory() const { return frames_.capacity() * sizeof(Frame); }
    // Frames dropped by the frame or memory bound (not by the window) since the last clear.
    std::uint64_t bound_drops() const { return bound_drops_; }

    // Hands every frame and mark, oldest first, to `frame` and `marker`, and empties the ring.
    template <typename OnFrame, typename OnMarker> void drain(OnFrame&& frame, OnMarker&& marker)
    {
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint64_t seq = first_seq_ + i;
            while (!markers_.empty() && markers_.front().seq <= seq) {
                marker(markers_.front().event);
                markers_.pop_front();
            }
            frame(at(i));
        }
        for (const Held& held : markers_)
            marker(held.event);
        clear();
    }
    void clear();

    // Frame i, oldest first.
    const Frame& at(std::size_t i) const { return frames_[(head_ + i) % frames_.size()]; }

private:
    struct Held {
        std::uint64_t seq = 0; // written before the frame with this sequence number
        MarkerEvent event;
    };
    void pop_front();

    std::uint64_t window_;
    std::size_t bound_;
    std::vector<Frame> frames_; // circular once it has reached the bound
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t first_seq_ = 0; // sequence number of the oldest frame held
    std::deque<Held> markers_;
    std::uint64_t bound_drops_ = 0;
};

} // namespace tvr
