// The changed-byte marks of the one-row-per-message list: per message, which payload bytes changed
// within the last second.
#include "ui/shell/main_window.h"

#include "engine/engine.h"
#include "ui/list/frame_table.h"

#include <chrono>

namespace tvr {

namespace {

// How long a changed byte stays marked.
constexpr std::int64_t changed_for_ms = 1000;

std::int64_t now_ms(const Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
}

std::uint64_t key_of(const Frame& frame)
{
    const MessageKey key = message_key(frame);
    return std::uint64_t{key.first} << 32 | key.second;
}

} // namespace

void MainWindow::track_changes()
{
    // Only the one-row-per-message list marks changes: there a row stands for a message whose bytes
    // are replaced in place.
    if (scroll_log() || engine_->row_count() == 0 || !model_) {
        // An empty list (Clear, a new capture) starts over: frame numbers begin again at 0.
        seen_.clear();
        seen_primed_ = false;
        return;
    }
    const Engine& e = *engine_;
    const std::int64_t now = now_ms(clock_);
    for (std::size_t row = 0; row < e.row_count(); ++row) {
        const DisplayRow at = e.row_at(static_cast<unsigned>(row));
        if (at.offset != 0)
            continue;
        const Frame& frame = e.store()[at.frame];
        SeenPayload& seen = seen_[key_of(frame)];
        if (seen.frame == at.frame)
            continue;
        // The first look at a message (or at the list) marks nothing: there is no earlier payload.
        const bool compare = seen_primed_ && seen.frame != 0xFFFFFFFFu;
        for (unsigned i = 0; i < frame.length && i < 64; ++i)
            if (compare && (i >= seen.length || seen.data[i] != frame.data[i])) {
                seen.changed_at[i] = now;
                last_change_ms_ = now;
            }
        seen.frame = at.frame;
        seen.length = frame.length;
        std::copy(frame.data, frame.data + 64, seen.data);
    }
    seen_primed_ = true;
}

void MainWindow::fade_changes()
{
    if (last_change_ms_ != 0 && now_ms(clock_) - last_change_ms_ >= changed_for_ms) {
        last_change_ms_ = 0;
        invalidate_list();
    }
}

std::uint64_t MainWindow::changed_bytes(std::size_t row) const
{
    const Engine& e = *engine_;
    if (scroll_log() || row >= e.row_count())
        return 0;
    const DisplayRow at = e.row_at(static_cast<unsigned>(row));
    const Frame& frame = e.store()[at.frame];
    const auto found = seen_.find(key_of(frame));
    if (found == seen_.end() || found->second.frame != at.frame)
        return 0;
    const std::int64_t now = now_ms(clock_);
    std::uint64_t bits = 0;
    for (unsigned group = 0; group < payload_line_bytes; ++group) {
        const unsigned byte = at.offset + group;
        if (byte < frame.length && found->second.changed_at[byte] != 0 &&
            now - found->second.changed_at[byte] < changed_for_ms)
            bits |= std::uint64_t{1} << group;
    }
    return bits;
}

} // namespace tvr
