// Placing the marks of a trace read with nanosecond times on its frames, for any random-access list
// of frames (the collector's vector, the engine's retained store).
#pragma once

#include "core/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tvr {

// Places marks read with nanosecond times (MarkerEvent::frame = frames read before the mark) on the
// frames they belong to and converts both to ticks of `tick_hz`; the frames' times are still in
// nanoseconds, and frames that `were_in_order` says are not in time order are sorted first. Marks
// with no frame to carry them are dropped and counted.
template <class Frames>
std::uint64_t place_markers(Frames& frames, std::vector<MarkerEvent>& markers, std::uint32_t tick_hz,
                            bool were_in_order)
{
    constexpr std::uint64_t ns_per_s = 1'000'000'000;
    const std::uint64_t divisor = tick_hz == 0 ? 1 : ns_per_s / tick_hz;
    // Constant divisors let the compiler multiply instead of divide, once per frame.
    auto to_ticks = [&frames]<std::uint64_t d>(std::integral_constant<std::uint64_t, d>) {
        for (Frame& frame : frames) {
            frame.time /= d;
            frame.raw_tick = static_cast<std::uint32_t>(frame.time);
        }
    };
    if (divisor == 250'000)
        to_ticks(std::integral_constant<std::uint64_t, 250'000>{});
    else if (divisor == 1000)
        to_ticks(std::integral_constant<std::uint64_t, 1000>{});
    else if (divisor == 1)
        to_ticks(std::integral_constant<std::uint64_t, 1>{});
    else
        for (Frame& frame : frames) {
            frame.time /= divisor;
            frame.raw_tick = static_cast<std::uint32_t>(frame.time);
        }
    auto by_time = [](const Frame& a, const Frame& b) { return a.time < b.time; };
    if (!were_in_order) {
        // Other tools may merge channels slightly out of order; the statistics need time order.
        std::stable_sort(frames.begin(), frames.end(), by_time);
        for (MarkerEvent& m : markers)
            m.frame = static_cast<std::uint32_t>(frames.size());
    }

    // A recording writes a mark after the frame it was placed on; an export writes it just before.
    // Prefer the frame with the mark's exact time, before the line, then after it.
    std::vector<MarkerEvent> placed;
    placed.reserve(markers.size());
    std::uint64_t dropped = 0;
    for (const MarkerEvent& m : markers) {
        const std::uint64_t time = m.time / divisor;
        if (frames.empty() || m.number == 0 || m.number > 3) {
            ++dropped; // nothing to carry it
            continue;
        }
        const std::size_t follows = std::min<std::size_t>(m.frame, frames.size());
        Frame probe{};
        probe.time = time;
        auto before_end = frames.begin() + static_cast<std::ptrdiff_t>(follows);
        auto ub = std::upper_bound(frames.begin(), before_end, probe, by_time);
        bool has_before = ub != frames.begin();
        std::size_t before = has_before ? static_cast<std::size_t>(ub - frames.begin()) - 1 : 0;
        bool has_after = follows < frames.size();
        std::size_t index = 0;
        if (has_before && frames[before].time == time)
            index = before;
        else if (has_after && frames[follows].time == time)
            index = follows;
        else if (has_before)
            index = before;
        else if (has_after)
            index = follows;
        frames[index].marker_bits |= static_cast<std::uint8_t>(1u << (m.number - 1));
        placed.push_back({static_cast<std::uint32_t>(index), time, m.number});
    }
    markers = std::move(placed);
    return dropped;
}

} // namespace tvr
