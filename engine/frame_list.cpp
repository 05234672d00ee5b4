#include "engine/frame_list.h"

#include <stdexcept>

namespace tvr {

namespace {

std::uint64_t packed(MessageKey key)
{
    return std::uint64_t{key.first} << 32 | key.second;
}

// A frame of the message `key`: the filter looks only at what the key holds (bus, identifier, kind).
Frame probe(MessageKey key)
{
    Frame frame{};
    frame.bus = static_cast<std::uint8_t>(key.first);
    frame.id = key.second & 0x1FFFFFFFu;
    frame.flags = static_cast<std::uint16_t>(((key.second & 0x80000000u) ? Extended : 0) |
                                             ((key.second & 0x40000000u) ? LIN : 0));
    return frame;
}

bool one_row(const Frame& frame)
{
    return (frame.flags & RTR) || frame.length <= payload_bytes_per_row;
}

} // namespace

FrameList::FrameList(FrameStore& store, const Choices& choices, ListView& view, StatusView& status)
    : store_(store), choices_(choices), view_(view), status_(status)
{
    store_.subscribe(*this);
}

FrameList::~FrameList()
{
    store_.unsubscribe(*this);
}

std::size_t FrameList::row_count() const
{
    return tree_rows_ ? rows_.size() : visible_.size();
}

DisplayRow FrameList::row_at(unsigned row) const
{
    if (tree_rows_) {
        if (row >= rows_.size())
            throw std::out_of_range("frame list row");
        return rows_[row];
    }
    if (row >= visible_.size())
        throw std::out_of_range("frame list row");
    return {visible_[row], 0};
}

void FrameList::choose(bool scroll)
{
    visible_.truncate(0);
    rows_visible_ = 0;
    latest_current_ = false;
    if (!scroll) {
        choose_latest();
        return;
    }
    const std::size_t n = store_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (filter_.matches(store_[i]))
            visible_.push_back(static_cast<std::uint32_t>(i));
    }
}

void FrameList::choose_latest()
{
    latest_stats_.clear();
    key_rows_.clear();
    hidden_messages_ = 0;
    const std::size_t n = store_.size();
    for (const auto& [key, entry] : store_.stats()) {
        if (!filter_.matches(probe(key)))
            continue;
        const std::uint32_t i = entry.latest_index();
        if (i >= n) {
            ++hidden_messages_; // its newest frame was trimmed away
            continue;
        }
        key_rows_.emplace(packed(key), static_cast<std::uint32_t>(visible_.size()));
        latest_stats_.push_back(&entry);
        visible_.push_back(i);
    }
    latest_messages_ = store_.stats().size();
    latest_current_ = true;
    unseen_ = false;
}

void FrameList::refresh(bool rebuild)
{
    const bool scroll = choices_.scroll_log();
    if (rebuild)
        choose(scroll);
    view_.widen_data_column();
    tree_rows_ = true;
    // The rows of the entries already turned into rows are still right: frames are immutable apart
    // from their marker bits, and every change of `visible_` other than an append either resets
    // rows_visible_ or replaces the row itself.
    if (rows_visible_ == 0 || rows_visible_ > visible_.size()) {
        rows_.truncate(0);
        rows_visible_ = 0;
    }
    for (std::size_t i = rows_visible_; i < visible_.size(); ++i) {
        const std::uint32_t index = visible_[i];
        const Frame& frame = store_[index];
        rows_.push_back({index, 0});
        if (frame.flags & RTR)
            continue;
        for (unsigned offset = payload_bytes_per_row; offset < frame.length; offset += payload_bytes_per_row)
            rows_.push_back({index, offset});
    }
    rows_visible_ = visible_.size();

    view_.set_row_count(rows_.size());
    if (scroll && !rows_.empty() && choices_.follow_latest())
        view_.ensure_visible(rows_.size() - 1);
    view_.invalidate_list();
    status_.controls();
    status_.repaint();
}

void FrameList::update()
{
    const bool scroll = choices_.scroll_log();
    if (!scroll)
        catch_up();
    refresh(!scroll && !latest_current_);
}

void FrameList::catch_up()
{
    if (!unseen_ || !latest_current_)
        return;
    unseen_ = false;
    const std::size_t first = unseen_from_;
    const std::size_t end = store_.size();
    if (store_.stats().size() != latest_messages_) {
        latest_current_ = false; // a new message takes its place in the key order
        return;
    }
    if (hidden_messages_ == 0 && (end - first) * 4 >= visible_.size()) {
        // Many frames: reading each row's newest index costs less than finding each frame's row.
        for (std::size_t r = 0; r < latest_stats_.size(); ++r)
            replace(r, latest_stats_[r]->latest_index());
        return;
    }
    for (std::size_t i = first; i < end; ++i) {
        const Frame& frame = store_[i];
        const auto found = key_rows_.find(packed(message_key(frame)));
        if (found != key_rows_.end()) {
            replace(found->second, static_cast<std::uint32_t>(i));
        } else if (filter_.matches(frame)) {
            latest_current_ = false; // a message whose newest frame had been trimmed is back
            return;
        }
    }
}

void FrameList::replace(std::size_t r, std::uint32_t index)
{
    if (visible_[r] == index)
        return;
    visible_[r] = index;
    // With one row per shown frame, row r is the frame's row; otherwise the rows are rebuilt.
    if (rows_visible_ == visible_.size() && rows_.size() == visible_.size() && one_row(store_[index]))
        rows_[r] = {index, 0};
    else
        rows_visible_ = 0;
}

void FrameList::frames_appended(const FrameStore& store, std::size_t first, std::size_t count)
{
    const std::size_t end = first + count;
    if (choices_.scroll_log()) {
        latest_current_ = false;
        // While the rows are current, the new frames' rows are made now, with the frames in the cache.
        const bool rows_current = rows_visible_ == visible_.size();
        for (std::size_t i = first; i < end; ++i) {
            const Frame& frame = store[i];
            if (!filter_.matches(frame))
                continue;
            const auto index = static_cast<std::uint32_t>(i);
            visible_.push_back(index);
            if (!rows_current)
                continue;
            rows_.push_back({index, 0});
            if (frame.flags & RTR)
                continue;
            for (unsigned offset = payload_bytes_per_row; offset < frame.length;
                 offset += payload_bytes_per_row)
                rows_.push_back({index, offset});
        }
        if (rows_current)
            rows_visible_ = visible_.size();
        return;
    }
    // Latest per message: the rows catch up once, when the collect is done (update()).
    if (latest_current_ && !unseen_) {
        unseen_ = true;
        unseen_from_ = first;
    }
}

void FrameList::frames_trimmed(const FrameStore&, std::size_t)
{
    choose(choices_.scroll_log());
    rows_visible_ = 0;
    rows_.truncate(0);
}

void FrameList::frames_cleared(const FrameStore&)
{
    visible_.clear();
    rows_.clear();
    rows_visible_ = 0;
    latest_current_ = false;
    unseen_ = false;
    latest_stats_.clear();
    key_rows_.clear();
}

} // namespace tvr
