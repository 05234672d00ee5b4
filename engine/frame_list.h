// The frame list: which retained frames the list shows under the identifier filter, and its rows (a
// frame with a long payload takes one row per 16 bytes). It follows the store as a reader: in scroll
// mode new frames that pass the filter are appended; in latest-per-message mode each new frame
// replaces its message's row in place, and only a new message or a trim chooses the rows afresh.
#pragma once

#include "core/display.h"
#include "core/filter.h"
#include "engine/choices.h"
#include "engine/chunked_list.h"
#include "engine/frame_store.h"
#include "engine/views.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tvr {

inline constexpr unsigned payload_bytes_per_row = 16;

class FrameList final : public FrameStoreReader {
public:
    FrameList(FrameStore& store, const Choices& choices, ListView& view, StatusView& status);
    ~FrameList();
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;

    const Filter& filter() const { return filter_; }
    // Takes a new filter; the next refresh(true) applies it.
    void set_filter(Filter filter) { filter_ = std::move(filter); }

    // Indices of the shown frames, in list order.
    const ChunkedList<std::uint32_t>& visible() const { return visible_; }
    // The list rows built from visible().
    const ChunkedList<DisplayRow>& rows() const { return rows_; }
    std::size_t row_count() const;
    // The list row `row`; throws std::out_of_range at or beyond row_count().
    DisplayRow row_at(unsigned row) const;

    // Brings the rows up to date and tells the view. `rebuild` chooses the shown frames afresh (the
    // filter, the mode or the store changed other than by appending).
    void refresh(bool rebuild);
    // The refresh after frames arrived: the same rows as a rebuild would give in latest-per-message
    // mode, without one while the list could follow the store.
    void update();

    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore& store, std::size_t count) override;
    void frames_cleared(const FrameStore& store) override;

private:
    void choose(bool scroll);
    void choose_latest();
    // Brings the latest-per-message rows up to the frames appended since they were last current.
    void catch_up();
    // Row r of the latest-per-message list now shows frame `index`.
    void replace(std::size_t r, std::uint32_t index);

    FrameStore& store_;
    const Choices& choices_;
    ListView& view_;
    StatusView& status_;
    Filter filter_;
    ChunkedList<std::uint32_t> visible_;
    ChunkedList<DisplayRow> rows_;
    bool tree_rows_ = false;
    // `rows_` were built from the first `rows_visible_` entries of `visible_` as they are now.
    std::size_t rows_visible_ = 0;

    // Latest-per-message mode: while `latest_current_`, visible_[r] is the newest frame of the
    // message of latest_stats_[r], and key_rows_ finds r from the message key.
    bool latest_current_ = false;
    std::vector<const FrameStats*> latest_stats_;
    std::unordered_map<std::uint64_t, std::uint32_t> key_rows_;
    std::size_t latest_messages_ = 0; // stats entries when the rows were chosen
    std::size_t hidden_messages_ = 0; // messages the filter passes whose newest frame is gone
    std::size_t unseen_from_ = 0;     // frames from here on are not in the rows yet
    bool unseen_ = false;
};

} // namespace tvr
