// Statistics of one signal's points (time in seconds, value) over a time range: count, extremes with
// their times, mean, RMS, standard deviation, the integral over time, the first and last value and
// the time spent above and below a threshold.
//
// Between points a signal holds its last value, as a bus message does until it is sent again: point
// i's value lasts from its time to the next point's (the last point's to the range end, when the
// range has one). The integral and the times above and below are summed over those holds. A point
// whose value is not a number (NaN) is counted apart and leaves its hold out of every figure.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace tvr {

// A closed range of seconds; the default takes every point.
struct TimeRange {
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();

    bool contains(double time) const { return time >= from && time <= to; }
};

struct SignalSummary {
    std::uint64_t count = 0; // points with a value
    std::uint64_t not_a_number = 0;
    double minimum = 0, minimum_time = 0; // the first point of the smallest value
    double maximum = 0, maximum_time = 0; // the first point of the largest value
    double mean = 0;                      // of the points
    double rms = 0;                       // root mean square of the points
    double stddev = 0;                    // population standard deviation of the points
    double integral = 0;                  // value times seconds, over the holds
    double first = 0, first_time = 0;
    double last = 0, last_time = 0;
    double above = 0; // seconds the held value was above the threshold
    double below = 0; // seconds the held value was below the threshold
    double held = 0;  // seconds of holds with a value (above + below + at the threshold)
};

// Takes the points one at a time, in time order: one pass, no memory per point.
class SignalAccumulator {
public:
    explicit SignalAccumulator(double threshold = 0) : threshold_(threshold) {}

    void add(double time, double value)
    {
        if (started_) {
            close_hold(time);
        } else {
            started_ = true;
        }
        hold_time_ = time;
        hold_value_ = value;
        if (std::isnan(value)) {
            ++s_.not_a_number;
            return;
        }
        if (s_.count == 0) {
            // Sums are taken about the first value, which keeps the spread exact for values far from 0.
            shift_ = value;
            s_.first = s_.minimum = s_.maximum = value;
            s_.first_time = s_.minimum_time = s_.maximum_time = time;
        }
        ++s_.count;
        const double d = value - shift_;
        sum_ += d;
        squares_ += d * d;
        if (value < s_.minimum) {
            s_.minimum = value;
            s_.minimum_time = time;
        }
        if (value > s_.maximum) {
            s_.maximum = value;
            s_.maximum_time = time;
        }
        s_.last = value;
        s_.last_time = time;
    }

    // The figures, the last point held until `end` (a time before it holds nothing).
    SignalSummary finish(double end = -std::numeric_limits<double>::infinity()) const;

private:
    void close_hold(double until)
    {
        const double dt = until - hold_time_;
        if (!(dt > 0) || std::isnan(hold_value_))
            return;
        s_.integral += hold_value_ * dt;
        s_.held += dt;
        s_.above += hold_value_ > threshold_ ? dt : 0.0;
        s_.below += hold_value_ < threshold_ ? dt : 0.0;
    }

    double threshold_;
    bool started_ = false;
    double hold_time_ = 0;
    double hold_value_ = 0;
    double shift_ = 0;
    double sum_ = 0;
    double squares_ = 0;
    SignalSummary s_;
};

// The figures of points whose times were given in ticks, in seconds: exact intervals add up without
// the rounding of each time's division.
SignalSummary in_seconds(SignalSummary summary, double ticks_per_second);

// The statistics of the points within `range` (times in order, one value per time). A range with an
// end holds the last point until that end.
SignalSummary signal_stats(std::span<const double> times, std::span<const double> values,
                           TimeRange range = {}, double threshold = 0);

} // namespace tvr
