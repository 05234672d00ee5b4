#include "engine/message_positions.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

std::uint64_t packed(MessageKey key)
{
    return std::uint64_t{key.first} << 32 | key.second;
}

} // namespace

MessagePositions::MessagePositions(FrameStore& store, std::function<bool()> wanted)
    : store_(store), wanted_(std::move(wanted))
{
    store_.subscribe(*this);
    current_ = false;
}

MessagePositions::~MessagePositions()
{
    store_.unsubscribe(*this);
}

void MessagePositions::add(std::size_t first, std::size_t count) const
{
    const auto base = static_cast<std::uint32_t>(trimmed_);
    for (std::size_t i = first; i < first + count; ++i)
        messages_[packed(message_key(store_[i]))].positions.push_back(base + static_cast<std::uint32_t>(i));
}

void MessagePositions::catch_up() const
{
    if (current_)
        return;
    messages_.clear();
    trimmed_ = 0;
    add(0, store_.size());
    for (auto& [key, message] : messages_) {
        const auto stats =
            store_.stats().find({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)});
        if (stats != store_.stats().end() && stats->second.count() > message.positions.size())
            message.dropped = stats->second.count() - message.positions.size();
    }
    current_ = true;
}

void MessagePositions::frames_appended(const FrameStore&, std::size_t first, std::size_t count)
{
    ++generation_;
    if (wanted_ && !wanted_()) {
        // Nobody looks: let go until asked.
        messages_.clear();
        current_ = false;
        return;
    }
    if (current_)
        add(first, count);
    else
        catch_up();
}

void MessagePositions::frames_trimmed(const FrameStore&, std::size_t count)
{
    ++generation_;
    if (!current_)
        return;
    const auto base = static_cast<std::uint32_t>(trimmed_);
    for (auto& [key, message] : messages_) {
        std::deque<std::uint32_t>& positions = message.positions;
        while (!positions.empty() && positions.front() - base < count) {
            positions.pop_front();
            ++message.dropped;
        }
    }
    trimmed_ += count;
}

void MessagePositions::frames_cleared(const FrameStore&)
{
    ++generation_;
    messages_.clear();
    trimmed_ = 0;
    current_ = true;
}

bool MessagePositions::at(std::size_t index, FrameStats& stats, std::uint64_t& count) const
{
    if (index >= store_.size())
        return false;
    catch_up();
    const auto found = messages_.find(packed(message_key(store_[index])));
    if (found == messages_.end())
        return false;
    const std::deque<std::uint32_t>& positions = found->second.positions;
    const auto base = static_cast<std::uint32_t>(trimmed_);
    const auto at = std::lower_bound(positions.begin(), positions.end(), index,
                                     [base](std::uint32_t p, std::size_t i) { return p - base < i; });
    if (at == positions.end() || *at - base != index)
        return false;
    const auto rank = static_cast<std::size_t>(at - positions.begin());
    count = found->second.dropped + rank + 1;
    // The frames of the window before it and the frame itself, as FrameStats saw them arrive.
    stats = FrameStats{};
    const std::size_t from = rank > FrameStats::window_size ? rank - FrameStats::window_size : 0;
    for (std::size_t r = from; r <= rank; ++r) {
        const std::uint32_t i = positions[r] - base;
        try {
            stats.observe(store_[i], i);
        } catch (const std::runtime_error&) {
            // A frame older than the one before it: the statistics refused it when it came too.
        }
    }
    return true;
}

} // namespace tvr
