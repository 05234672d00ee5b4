#include "core/display.h"

#include <algorithm>

namespace tvr {

std::vector<std::uint32_t> display_indices(std::span<const Frame> frames, const StatsMap& stats,
                                           const Filter& filter, bool scroll, unsigned limit)
{
    const std::size_t n = std::min<std::size_t>(frames.size(), limit);
    std::vector<std::uint32_t> out;
    if (scroll) {
        for (std::size_t i = 0; i < n; ++i) {
            if (filter.matches(frames[i])) {
                out.push_back(static_cast<std::uint32_t>(i));
            }
        }
        return out;
    }
    out.reserve(stats.size());
    for (const auto& [key, entry] : stats) {
        const std::uint32_t i = entry.latest_index();
        // Skips messages whose newest frame is no longer retained (no_index).
        if (i < n && filter.matches(frames[i])) {
            out.push_back(i);
        }
    }
    return out;
}

} // namespace tvr
