// Per-message timing figures: count, mean period, jitter, rate and the stale state.
#pragma once

#include "core/frame.h"

#include <array>
#include <cstdint>
#include <map>

namespace tvr {

// Latest index of a message whose newest frame is no longer retained.
inline constexpr std::uint32_t no_index = 0xFFFFFFFFu;

// What the figures of one message need: its frame count, its newest frame and a sliding window of
// the most recent intervals between its frames. Times are device ticks; every figure takes the tick
// rate, and a rate of 0 gives 0.
class FrameStats {
public:
    static constexpr unsigned window_size = 32;

    // Adds a frame retained at `index`. Throws "Frame statistics received backwards time" (and changes
    // nothing) when the frame is older than the newest one seen.
    void observe(const Frame& frame, unsigned index);

    // Mean, shortest and longest interval in the window, and their spread, in milliseconds.
    double period(unsigned hz) const;
    double minimum(unsigned hz) const;
    double maximum(unsigned hz) const;
    double jitter(unsigned hz) const;

    // Frames per second over the window; 0 once the message is stale at `now`.
    double rate(std::uint64_t now, unsigned hz) const;
    // True when more than the stale threshold (min_ticks, or three mean intervals when longer) has
    // passed between the newest frame and `now`.
    bool stale(std::uint64_t now, unsigned min_ticks) const;

    // The engine dropped the oldest `dropped` retained frames: a latest index among them becomes
    // no_index, a later one moves down by `dropped`.
    void drop_front(std::uint32_t dropped);

    // 64 bits: one message at 10 kHz passes 2^32 frames in five days.
    std::uint64_t count() const { return count_; }
    std::uint32_t latest_index() const { return latest_index_; }
    std::uint64_t latest_time() const { return latest_time_; }
    std::uint64_t interval_sum() const { return interval_sum_; }
    // Intervals in the window, at most window_size; interval(0) is the oldest.
    unsigned interval_count() const { return size_; }
    std::uint64_t interval(unsigned i) const { return ring_[(head_ + i) % window_size]; }

private:
    std::uint64_t threshold(std::uint64_t min_ticks) const;

    std::uint64_t count_ = 0;
    std::uint32_t latest_index_ = 0;
    std::uint64_t latest_time_ = 0;
    std::uint64_t interval_sum_ = 0;
    // The window as a fixed ring: no allocation per message, constant-time push and pop.
    std::array<std::uint64_t, window_size> ring_{};
    std::uint8_t head_ = 0;
    std::uint8_t size_ = 0;
};

// The engine's per-message statistics; its key order is the row order of the latest-per-ID list.
using StatsMap = std::map<MessageKey, FrameStats>;

} // namespace tvr
