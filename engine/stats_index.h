// A hash index over the statistics map, so that collecting a frame finds its message's entry without
// walking the ordered map. The map stays the owner and the source of the row order.
#pragma once

#include "core/frame_stats.h"

#include <cstdint>
#include <vector>

namespace tvr::detail {

class StatsIndex {
public:
    // The entry of `key`, created in `stats` when it does not exist yet. An index that no longer
    // matches the map's size (the map was changed elsewhere) is rebuilt first.
    FrameStats& find_or_add(StatsMap& stats, MessageKey key);
    void clear();

private:
    struct Slot {
        std::uint64_t key = 0;
        FrameStats* stats = nullptr; // null marks a free slot
    };

    void rebuild(StatsMap& stats, std::size_t capacity);
    void insert(std::uint64_t key, FrameStats* stats);

    std::vector<Slot> table;
    std::size_t used = 0;
};

} // namespace tvr::detail
