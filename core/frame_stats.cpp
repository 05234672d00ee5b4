#include "core/frame_stats.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tvr {

void FrameStats::observe(const Frame& frame, unsigned index)
{
    if (count_ != 0) {
        if (frame.time < latest_time_) {
            throw std::runtime_error("Frame statistics received backwards time");
        }
        const std::uint64_t interval = frame.time - latest_time_;
        if (size_ == window_size) {
            interval_sum_ -= ring_[head_];
            ring_[head_] = interval;
            head_ = static_cast<std::uint8_t>((head_ + 1) % window_size);
        } else {
            ring_[(head_ + size_) % window_size] = interval;
            ++size_;
        }
        interval_sum_ += interval;
    }
    ++count_;
    latest_index_ = index;
    latest_time_ = frame.time;
}

double FrameStats::period(unsigned hz) const
{
    if (hz == 0 || size_ == 0) {
        return 0.0;
    }
    return static_cast<double>(interval_sum_) * 1000.0 / hz / size_;
}

double FrameStats::minimum(unsigned hz) const
{
    if (hz == 0 || size_ == 0) {
        return 0.0;
    }
    std::uint64_t least = interval(0);
    for (unsigned i = 1; i < size_; ++i) {
        least = std::min(least, interval(i));
    }
    return static_cast<double>(least) * 1000.0 / hz;
}

double FrameStats::maximum(unsigned hz) const
{
    if (hz == 0 || size_ == 0) {
        return 0.0;
    }
    std::uint64_t most = interval(0);
    for (unsigned i = 1; i < size_; ++i) {
        most = std::max(most, interval(i));
    }
    return static_cast<double>(most) * 1000.0 / hz;
}

double FrameStats::jitter(unsigned hz) const
{
    if (hz == 0) {
        return 0.0;
    }
    return maximum(hz) - minimum(hz);
}

std::uint64_t FrameStats::threshold(std::uint64_t min_ticks) const
{
    if (size_ == 0) {
        return min_ticks;
    }
    const std::uint64_t mean = interval_sum_ / size_;
    // Saturate rather than wrap for intervals beyond any real capture.
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t three = mean > most / 3 ? most : mean * 3;
    return std::max(min_ticks, three);
}

bool FrameStats::stale(std::uint64_t now, unsigned min_ticks) const
{
    return now > latest_time_ && now - latest_time_ > threshold(min_ticks);
}

double FrameStats::rate(std::uint64_t now, unsigned hz) const
{
    if (hz == 0 || size_ == 0 || interval_sum_ == 0) {
        return 0.0;
    }
    if (stale(now, hz)) {
        return 0.0;
    }
    return static_cast<double>(hz) * size_ / static_cast<double>(interval_sum_);
}

void FrameStats::drop_front(std::uint32_t dropped)
{
    if (latest_index_ == no_index) {
        return;
    }
    latest_index_ = latest_index_ < dropped ? no_index : latest_index_ - dropped;
}

} // namespace tvr
