/*
 * Turns the sums gathered point by point into final figures. signal_stats() cuts the range out of
 * sorted times by binary search, feeds it to an accumulator and finishes at the range's end;
 * in_seconds() rescales a summary that was gathered in ticks.
 */
#include "analysis/signal_stats.h"

#include <algorithm>

namespace tvr {

SignalSummary SignalAccumulator::finish(double end) const
{
    // The last hold is closed on a copy, so this accumulator can take further points and be
    // finished again.
    SignalAccumulator done = *this;
    if (started_ && std::isfinite(end))
        done.close_hold(end);
    SignalSummary s = done.s_;
    if (s.count > 0) {
        const double n = static_cast<double>(s.count);
        const double mean_shifted = sum_ / n;
        s.mean = shift_ + mean_shifted;
        const double variance = std::max(0.0, squares_ / n - mean_shifted * mean_shifted);
        // For values 10 and 12 the shift is 10, giving 2 + 20 * 1 + 100 = 122, the mean of 100 and
        // 144.
        s.stddev = std::sqrt(variance);
        // Mean of squares about 0 from the sums about the shift: (d + k)^2 = d^2 + 2dk + k^2.
        const double mean_square = squares_ / n + 2 * shift_ * mean_shifted + shift_ * shift_;
        s.rms = std::sqrt(std::max(0.0, mean_square));
    }
    return s;
}

SignalSummary in_seconds(SignalSummary s, double ticks_per_second)
{
    for (double* v : {&s.minimum_time, &s.maximum_time, &s.integral, &s.first_time, &s.last_time, &s.above,
                      &s.below, &s.held})
        *v /= ticks_per_second;
    return s;
}

SignalSummary signal_stats(std::span<const double> times, std::span<const double> values, TimeRange range,
                           double threshold)
{
    const std::size_t n = std::min(times.size(), values.size());
    const auto begin =
        std::lower_bound(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n), range.from);
    // Points exactly at either end of the range are included.
    const auto end = std::upper_bound(begin, times.begin() + static_cast<std::ptrdiff_t>(n), range.to);
    SignalAccumulator a(threshold);
    for (auto t = begin; t != end; ++t)
        a.add(*t, values[static_cast<std::size_t>(t - times.begin())]);
    return a.finish(range.to);
}

} // namespace tvr
