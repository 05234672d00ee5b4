// A signal over a whole trace in a few thousand numbers: per run of 4096 positions of a frame source,
// the first, last, smallest and largest value of the frames that carry it, built on every core. A
// plot of a hundred million frames draws from these; a zoom that shows only a few runs reads their
// frames instead.
#pragma once

#include "core/frame_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tvr {

struct RunExtremes {
    std::uint64_t count = 0; // frames of the run that carry the signal; the rest is only valid when > 0
    std::uint64_t first_time = 0;
    std::uint64_t last_time = 0;
    double first = 0;
    double last = 0;
    double minimum = 0;
    double maximum = 0;
};

// A signal's value in a frame; nothing when the frame does not carry it.
using SignalValue = std::function<std::optional<double>(const Frame& frame)>;

inline constexpr std::uint64_t extremes_run_frames = 4096;

// The extremes of every run of the source's first `end` frames. Frames whose key `keys` refuses are
// passed over without being read where the source can (an indexed file's blocks). Runs not reached
// before `cancel` was set have count 0.
std::vector<RunExtremes> signal_extremes(const FrameSource& source, const KeyTest& keys,
                                         const SignalValue& value, std::uint64_t end,
                                         const std::atomic<bool>* cancel = nullptr, unsigned threads = 0);

} // namespace tvr
