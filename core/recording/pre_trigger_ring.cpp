#include "core/recording/pre_trigger_ring.h"

#include <algorithm>

namespace tvr {

PreTriggerRing::PreTriggerRing(std::uint64_t window_ticks, std::size_t max_frames, std::size_t max_bytes)
    : window_(window_ticks), bound_(std::max<std::size_t>(1, std::min(max_frames, max_bytes / sizeof(Frame))))
{
}

void PreTriggerRing::push(const Frame& frame)
{
    drop_before_window(frame.time);
    if (count_ == frames_.size()) {
        if (frames_.size() < bound_) {
            // Grows in order, doubling up to the bound: what is held decides the memory taken.
            std::vector<Frame> grown;
            grown.reserve(std::min(bound_, std::max<std::size_t>(64, frames_.size() * 2)));
            for (std::size_t i = 0; i < count_; ++i)
                grown.push_back(at(i));
            grown.resize(grown.capacity());
            frames_ = std::move(grown);
            head_ = 0;
        } else {
            pop_front();
            ++bound_drops_;
        }
    }
    frames_[(head_ + count_) % frames_.size()] = frame;
    ++count_;
}

void PreTriggerRing::push_marker(const MarkerEvent& event)
{
    markers_.push_back({first_seq_ + count_, event});
}

void PreTriggerRing::drop_before_window(std::uint64_t time)
{
    while (count_ != 0) {
        const std::uint64_t oldest = at(0).time;
        if (oldest >= time || time - oldest <= window_)
            break;
        pop_front();
    }
    // A mark after the last frame stays until frames pass it; one older than the window goes.
    while (!markers_.empty() && markers_.front().seq == first_seq_ + count_ &&
           markers_.front().event.time < time && time - markers_.front().event.time > window_)
        markers_.pop_front();
}

void PreTriggerRing::pop_front()
{
    head_ = (head_ + 1) % frames_.size();
    --count_;
    ++first_seq_;
    while (!markers_.empty() && markers_.front().seq < first_seq_)
        markers_.pop_front();
}

void PreTriggerRing::clear()
{
    first_seq_ += count_;
    head_ = 0;
    count_ = 0;
    markers_.clear();
    bound_drops_ = 0;
    // The memory goes back too: a recording that waits for hours holds only what its window needs.
    std::vector<Frame>().swap(frames_);
}

} // namespace tvr
