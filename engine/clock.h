// The clocks the engine reads, so that tests can move time without sleeping and fix the time of day.
#pragma once

#include <chrono>
#include <cstdint>

namespace tvr {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    // The time of day: what a capture's time zero is in trace files that hold absolute times. The
    // system's wall clock unless a test fixes it.
    virtual std::chrono::system_clock::time_point wall_now() const
    {
        return std::chrono::system_clock::now();
    }
};

// Nanoseconds since 1970-01-01 UTC.
std::int64_t unix_ns(std::chrono::system_clock::time_point time);

// The process's std::chrono::steady_clock and std::chrono::system_clock.
const Clock& steady_clock();

} // namespace tvr
