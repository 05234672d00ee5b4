// The timing of one message's frames: count, rate, the shortest, mean and longest period, the jitter
// and the gaps, intervals longer than a number of the message's recent periods.
//
// A gap is measured against the mean of the message's last recent_intervals intervals, so a message
// whose rate changes part way is judged by its rate at that time (the first few intervals at a much
// slower rate are gaps, until they make up the recent period). No gap is found before min_intervals
// intervals have set that period.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tvr {

struct Gap {
    double time = 0;   // seconds of the frame before the gap
    double length = 0; // seconds to the next frame
};

struct MessageTiming {
    std::uint64_t count = 0;
    double first_time = 0, last_time = 0; // seconds
    double rate = 0;                      // frames per second between the first and last frame
    double period_min = 0, period_mean = 0, period_max = 0; // seconds between frames
    double jitter = 0; // population standard deviation of the intervals, seconds
    std::uint64_t gap_count = 0;
    std::vector<Gap> gaps; // in time order, at most MessageTimingAccumulator::max_gaps_listed
};

class MessageTimingAccumulator {
public:
    static constexpr unsigned recent_intervals = 16;
    static constexpr unsigned min_intervals = 4;
    static constexpr std::size_t max_gaps_listed = 10'000;

    // An interval longer than `gap_periods` recent periods is a gap.
    explicit MessageTimingAccumulator(double gap_periods = 3) : gap_periods_(gap_periods) {}

    // The next frame's time, in seconds or in ticks (exact intervals: finish() divides by the tick rate);
    // a time before the previous one counts as the same time.
    void add(double time)
    {
        if (t_.count++ == 0) {
            t_.first_time = t_.last_time = time;
            return;
        }
        const double dt = time > t_.last_time ? time - t_.last_time : 0.0;
        take_interval(dt);
        t_.last_time = time > t_.last_time ? time : t_.last_time;
    }

    // The figures in seconds, the times having been given in `units_per_second`.
    MessageTiming finish(double units_per_second = 1) const;

private:
    void take_interval(double dt);

    double gap_periods_;
    MessageTiming t_;
    std::uint64_t intervals_ = 0;
    double sum_ = 0, squares_ = 0, shift_ = 0;
    std::array<double, recent_intervals> recent_{};
    unsigned recent_size_ = 0, recent_head_ = 0;
    double recent_sum_ = 0;
};

} // namespace tvr
