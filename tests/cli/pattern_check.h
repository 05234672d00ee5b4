// The check that a recording holds the simulated loggers' pattern traffic whole.
#pragma once

#include "sim/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tvr {
struct Frame;
} // namespace tvr

namespace tvr::testing {

// Every frame is the next CAN frame of the loggers' pattern traffic (its LIN frames are not captured
// in a CAN capture): nothing lost, repeated or reordered, also across parts and the final drain.
inline ::testing::AssertionResult continuous_pattern(const std::vector<Frame>& frames)
{
    auto same = [](const Frame& a, const Frame& b) {
        if (a.id != b.id || a.flags != b.flags || a.length != b.length || a.bus != b.bus || a.tx != b.tx)
            return false;
        if (a.flags & RTR)
            return true;
        return std::equal(a.data, a.data + a.length, b.data);
    };
    if (frames.empty())
        return ::testing::AssertionFailure() << "no frames";
    // The CAN frames that follow pattern position n, LIN positions skipped.
    auto next_can = [](std::uint64_t n) {
        ++n;
        if (sim::PatternTraffic::pattern_frame(n).is_lin())
            ++n;
        return n;
    };
    // A remote request carries no payload, so the first frame alone may match an earlier position of
    // the same kind; the start is where the first few frames all match.
    auto starts_at = [&](std::uint64_t n) {
        for (std::size_t i = 0; i < std::min<std::size_t>(frames.size(), 4); ++i, n = next_can(n))
            if (!same(sim::PatternTraffic::pattern_frame(n), frames[i]))
                return false;
        return true;
    };
    std::uint64_t n = 0;
    while (!starts_at(n))
        if (++n > 50'000'000)
            return ::testing::AssertionFailure() << "first frames are not pattern frames";
    for (std::size_t i = 1; i < frames.size(); ++i) {
        n = next_can(n);
        if (!same(sim::PatternTraffic::pattern_frame(n), frames[i]))
            return ::testing::AssertionFailure() << "frame " << i << " breaks the pattern";
        if (frames[i].time < frames[i - 1].time)
            return ::testing::AssertionFailure() << "frame " << i << " goes back in time";
    }
    return ::testing::AssertionSuccess();
}

} // namespace tvr::testing
