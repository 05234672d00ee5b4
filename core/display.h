// Which retained frames the frame list shows.
#pragma once

#include "core/filter.h"
#include "core/frame.h"
#include "core/frame_stats.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tvr {

// One list row: a retained frame and the payload byte offset the row starts at (0 heads the frame;
// 16, 32 and 48 continue a long payload).
struct DisplayRow {
    std::uint32_t frame = 0;
    std::uint32_t offset = 0;

    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

// `limit` value meaning no cap on the frames considered.
inline constexpr unsigned all_frames = 0xFFFFFFFFu;

// Indices into `frames` to show, considering only the first `limit` frames. Scroll mode: every frame
// the filter matches, in receive order. Otherwise: the newest retained frame of each message in
// `stats` key order, when the filter matches it.
std::vector<std::uint32_t> display_indices(std::span<const Frame> frames, const StatsMap& stats,
                                           const Filter& filter, bool scroll, unsigned limit = all_frames);

} // namespace tvr
