// The progress text of a recording: frames, rate, parts, device-side loss and elapsed time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace tvr::cli {

struct ProgressSample {
    std::chrono::steady_clock::duration elapsed{};
    std::uint64_t frames = 0;
    std::uint32_t parts = 0;
    std::uint32_t lost = 0;
    bool loss_known = true;        // the device counts what it lost (a legacy device and the demo do not)
    std::uint64_t bad_records = 0; // records of a legacy device left out
};

class Progress {
public:
    // "1200 frames, 120.0 frames/s, 1 part, device-side loss 0, elapsed 0:00:10" ("loss unknown" where
    // it cannot be measured, ", 2 bad records left out" after the parts when there were any); the
    // rate is taken over the last few seconds of samples.
    std::string line(const ProgressSample& sample);

private:
    // Starts with the start of the recording, so that the first line already has a rate (the plain
    // lines come only every few seconds).
    std::deque<ProgressSample> history{ProgressSample{}};
};

// "h:mm:ss".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed);

} // namespace tvr::cli
