#include "engine/clock.h"

namespace tvr {

namespace {

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

std::int64_t unix_ns(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

const Clock& steady_clock()
{
    static const SteadyClock clock;
    return clock;
}

} // namespace tvr
