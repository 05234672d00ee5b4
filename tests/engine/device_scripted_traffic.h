// Bus traffic that a test scripts: the simulated logger asks its source whenever it is touched (every
// transfer, every look at its state), on the thread that touches it, so a script that watches the
// worker's own progress acts at an exact point of a capture.
#pragma once

#include "sim/logger.h"

#include <functional>

namespace tvr::testing {

class ScriptedTraffic final : public sim::TrafficSource {
public:
    // Runs under the logger's lock: it must not call the logger.
    using Step = std::function<void(std::vector<Frame>& out)>;
    explicit ScriptedTraffic(Step step) : step(std::move(step)) {}

    void produce(std::chrono::nanoseconds, std::uint32_t, std::vector<Frame>& out) override { step(out); }

    // Frames numbered from `first`: the number is in the payload and the tick, so order shows.
    static void numbered(std::vector<Frame>& out, std::uint32_t first, std::uint32_t count)
    {
        for (std::uint32_t n = first; n < first + count; ++n) {
            Frame f;
            f.id = 0x100 + n % 0x400;
            f.length = 4;
            f.raw_tick = n * 10;
            f.data[0] = static_cast<std::uint8_t>(n);
            f.data[1] = static_cast<std::uint8_t>(n >> 8);
            f.data[2] = static_cast<std::uint8_t>(n >> 16);
            out.push_back(f);
        }
    }
    static std::uint32_t number(const Frame& f)
    {
        return f.data[0] | (static_cast<std::uint32_t>(f.data[1]) << 8) |
               (static_cast<std::uint32_t>(f.data[2]) << 16);
    }

private:
    Step step;
};

} // namespace tvr::testing
