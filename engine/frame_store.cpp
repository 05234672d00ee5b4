#include "engine/frame_store.h"

#include <algorithm>
#include <utility>

namespace tvr {

void FrameStore::append(std::span<const Frame> frames)
{
    const std::size_t first = frames_.size();
    frames_.append(frames.data(), frames.size());
    std::size_t counted = 0;
    try {
        for (; counted < frames.size(); ++counted) {
            const Frame& frame = frames[counted]; // the same values, still in the cache
            index_.find_or_add(stats_, message_key(frame))
                .observe(frame, static_cast<unsigned>(first + counted));
        }
    } catch (...) {
        // The refused frame stays retained, as it did when frames were kept one at a time.
        frames_.truncate(first + counted + 1);
        for (FrameStoreReader* reader : readers_)
            reader->frames_appended(*this, first, counted + 1);
        throw;
    }
    if (frames.empty())
        return;
    for (FrameStoreReader* reader : readers_)
        reader->frames_appended(*this, first, frames.size());
}

void FrameStore::drop_oldest(std::size_t count)
{
    count = std::min(count, frames_.size());
    const auto dropped = static_cast<std::uint32_t>(count);
    frames_.drop_front(count);
    trimmed_ += count;
    for (auto& entry : stats_)
        entry.second.drop_front(dropped);
    std::erase_if(markers_, [dropped](const MarkerEvent& event) { return event.frame < dropped; });
    for (MarkerEvent& event : markers_)
        event.frame -= dropped;
    for (FrameStoreReader* reader : readers_)
        reader->frames_trimmed(*this, count);
}

void FrameStore::clear()
{
    frames_.clear();
    stats_.clear();
    index_.clear();
    markers_.clear();
    markers_.shrink_to_fit();
    trimmed_ = 0;
    for (FrameStoreReader* reader : readers_)
        reader->frames_cleared(*this);
}

void FrameStore::adopt(ChunkedList<Frame>&& frames, std::vector<MarkerEvent> markers)
{
    clear();
    frames_ = std::move(frames);
    markers_ = std::move(markers);
    std::size_t counted = 0;
    try {
        for (const Frame& frame : frames_) {
            index_.find_or_add(stats_, message_key(frame)).observe(frame, static_cast<unsigned>(counted));
            ++counted;
        }
    } catch (...) {
        frames_.truncate(counted + 1);
        for (FrameStoreReader* reader : readers_)
            reader->frames_appended(*this, 0, frames_.size());
        throw;
    }
    if (frames_.empty())
        return;
    for (FrameStoreReader* reader : readers_)
        reader->frames_appended(*this, 0, frames_.size());
}

const MarkerEvent& FrameStore::add_marker(unsigned number)
{
    markers_.push_back({static_cast<std::uint32_t>(frames_.size() - 1), frames_.back().time, number});
    return markers_.back();
}

void FrameStore::mark_frame(const MarkerEvent& event)
{
    frames_[event.frame].marker_bits |= static_cast<std::uint8_t>(1u << (event.number - 1));
    for (FrameStoreReader* reader : readers_)
        reader->marker_added(*this, event);
}

void FrameStore::set_markers(std::vector<MarkerEvent> markers)
{
    markers_ = std::move(markers);
}

void FrameStore::subscribe(FrameStoreReader& reader)
{
    readers_.push_back(&reader);
}

void FrameStore::unsubscribe(FrameStoreReader& reader)
{
    std::erase(readers_, &reader);
}

} // namespace tvr
