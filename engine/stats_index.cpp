#include "engine/stats_index.h"

#include <bit>

namespace tvr::detail {

namespace {

std::uint64_t packed(MessageKey key)
{
    return std::uint64_t{key.first} << 32 | key.second;
}

std::size_t hash(std::uint64_t key, std::size_t mask)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 29) & mask;
}

} // namespace

void StatsIndex::clear()
{
    table.clear();
    used = 0;
}

void StatsIndex::insert(std::uint64_t key, FrameStats* stats)
{
    const std::size_t mask = table.size() - 1;
    std::size_t i = hash(key, mask);
    while (table[i].stats != nullptr)
        i = (i + 1) & mask;
    table[i] = {key, stats};
    ++used;
}

void StatsIndex::rebuild(StatsMap& stats, std::size_t capacity)
{
    table.assign(std::bit_ceil(capacity < 64 ? std::size_t{64} : capacity), Slot{});
    used = 0;
    for (auto& [key, entry] : stats)
        insert(packed(key), &entry);
}

FrameStats& StatsIndex::find_or_add(StatsMap& stats, MessageKey key)
{
    if (used != stats.size())
        rebuild(stats, stats.size() * 4);
    const std::uint64_t wanted = packed(key);
    if (!table.empty()) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = hash(wanted, mask); table[i].stats != nullptr; i = (i + 1) & mask) {
            if (table[i].key == wanted)
                return *table[i].stats;
        }
    }
    FrameStats& entry = stats[key];
    if ((used + 1) * 2 > table.size())
        rebuild(stats, (used + 1) * 4); // the new entry is in the map and gets its slot here
    else
        insert(wanted, &entry);
    return entry;
}

} // namespace tvr::detail
