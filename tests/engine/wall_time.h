// Times of day for tests that fix the engine's wall clock and read the start back from trace files.
#pragma once

#include "core/formats/trace.h"

#include <chrono>
#include <cstdint>

namespace tvr::testing {

inline std::chrono::system_clock::time_point wall_at(std::int64_t unix_ns)
{
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(unix_ns)));
}

// The wall-clock time of a trace's first frame as the file says: its start plus the frame's time.
inline std::int64_t first_frame_wall(const Trace& t)
{
    return t.summary.start_unix_ns +
           static_cast<std::int64_t>(t.frames.at(0).time * (1'000'000'000 / t.summary.tick_hz));
}

} // namespace tvr::testing
