// Which retained frames the frame list shows.
#pragma once

#include "core/filter.h"
#include "core/frame_stats.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tvr {

struct Frame;

// One list row: a retained frame and the payload byte offset the row starts at (0 heads the frame;
// 16, 32 and 48 continue a long payload).
struct DisplayRow {
    std::uint32_t frame = 0;
    std::uint32_t offset = 0;

    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

// `limit` value meaning no cap on the frames considered.
inline constexpr unsigned all_frames = 0xFFFFFFFFu;

// Indices into `frames` (any list with size() and operator[]) to show, considering only the first
// `limit` frames. Scroll mode: every frame the filter matches, in receive order. Otherwise: the newest
// retained frame of each message in `stats` key order, when the filter matches it.
template <class Frames>
std::vector<std::uint32_t> display_indices(const Frames& frames, const StatsMap& stats, const Filter& filter,
                                           bool scroll, unsigned limit = all_frames)
{
    const std::size_t n = std::min<std::size_t>(frames.size(), limit);
    std::vector<std::uint32_t> out;
    if (scroll) {
        for (std::size_t i = 0; i < n; ++i) {
            if (filter.matches(frames[i]))
                out.push_back(static_cast<std::uint32_t>(i));
        }
        return out;
    }
    out.reserve(stats.size());
    for (const auto& [key, entry] : stats) {
        const std::uint32_t i = entry.latest_index();
        // Skips messages whose newest frame is no longer retained (no_index).
        if (i < n && filter.matches(frames[i]))
            out.push_back(i);
    }
    return out;
}

} // namespace tvr
