/*
 * Folds each interval between frames into running sums, a ring of recent intervals and the gap
 * list; finish() turns a copy of these into figures, so adding can go on afterwards.
 */
#include "analysis/message_timing.h"

#include <algorithm>
#include <cmath>

namespace tvr {

void MessageTimingAccumulator::take_interval(double dt)
{
    // Tested before dt joins the window, so a gap is not measured against itself. With recent
    // intervals of 10 and a factor of 3, 31 is a gap and 30 is not. last_time is still the frame
    // before the gap, as add() moves it on afterwards.
    if (recent_size_ >= min_intervals && dt > gap_periods_ * (recent_sum_ / recent_size_)) {
        ++t_.gap_count;
        if (t_.gaps.size() < max_gaps_listed)
            t_.gaps.push_back({t_.last_time, dt});
    }
    if (recent_size_ == recent_intervals) {
        recent_sum_ -= recent_[recent_head_];
    } else {
        ++recent_size_;
    }
    recent_[recent_head_] = dt;
    recent_head_ = (recent_head_ + 1) % recent_intervals;
    recent_sum_ += dt;
    // The sum is taken again from the window once a round, so rounding never builds up.
    if (recent_head_ == 0) {
        recent_sum_ = 0;
        for (unsigned i = 0; i < recent_size_; ++i)
            recent_sum_ += recent_[i];
    }
    // Later sums hold only distances from this first interval, which keeps the variance's
    // subtraction from losing digits.
    if (intervals_ == 0) {
        shift_ = dt;
        t_.period_min = t_.period_max = dt;
    }
    ++intervals_;
    const double d = dt - shift_;
    sum_ += d;
    squares_ += d * d;
    t_.period_min = std::min(t_.period_min, dt);
    t_.period_max = std::max(t_.period_max, dt);
}

MessageTiming MessageTimingAccumulator::finish(double units_per_second) const
{
    MessageTiming t = t_;
    if (intervals_ > 0) {
        const double n = static_cast<double>(intervals_);
        const double mean_shifted = sum_ / n;
        t.period_mean = shift_ + mean_shifted;
        // Rounding can take the difference just below 0, where the root would be NaN.
        t.jitter = std::sqrt(std::max(0.0, squares_ / n - mean_shifted * mean_shifted));
        const double span = t.last_time - t.first_time;
        t.rate = span > 0 ? n / span : 0;
    }
    if (units_per_second != 1) {
        for (double* v :
             {&t.first_time, &t.last_time, &t.period_min, &t.period_mean, &t.period_max, &t.jitter})
            *v /= units_per_second;
        t.rate *= units_per_second;
        for (Gap& g : t.gaps) {
            g.time /= units_per_second;
            g.length /= units_per_second;
        }
    }
    return t;
}

} // namespace tvr
