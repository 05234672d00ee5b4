#include "sim/logger.h"

namespace tvr::sim {

std::chrono::steady_clock::time_point ManualClock::now() const
{
    std::lock_guard hold(lock_);
    return now_;
}

void ManualClock::advance(std::chrono::nanoseconds step)
{
    std::lock_guard hold(lock_);
    now_ += step;
}

Clock ManualClock::clock()
{
    return [this] { return now(); };
}

} // namespace tvr::sim
