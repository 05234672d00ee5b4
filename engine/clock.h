// The steady clock the engine reads, so that tests can move time without sleeping.
#pragma once

#include <chrono>

namespace tvr {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

// The process's std::chrono::steady_clock.
const Clock& steady_clock();

} // namespace tvr
