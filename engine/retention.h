// How many frames the engine keeps in memory: the capture trims to these, and a trace longer than the
// memory holds opens in a browser of its own instead.
#pragma once

#include <cstddef>

namespace tvr {

inline constexpr std::size_t memory_frame_limit = 1'000'000;  // retained frames without a recording
inline constexpr std::size_t recording_frame_limit = 100'000; // with a recording: trim when reached
inline constexpr std::size_t recording_trim = 10'000;         // oldest frames dropped per trim

} // namespace tvr
