#include "engine/plot_series.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tvr {
namespace {

// Widens [lo, hi] to take in `count` values; NaN values are passed over. Four minimums and maximums
// side by side, so that each comparison does not wait for the one before it.
void widen(double& lo, double& hi, const double* values, std::size_t count)
{
    const auto min = [](double v, double m) { return v < m ? v : m; };
    const auto max = [](double v, double m) { return v > m ? v : m; };
    double l0 = lo, l1 = lo, l2 = lo, l3 = lo, h0 = hi, h1 = hi, h2 = hi, h3 = hi;
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        l0 = min(values[k], l0);
        l1 = min(values[k + 1], l1);
        l2 = min(values[k + 2], l2);
        l3 = min(values[k + 3], l3);
        h0 = max(values[k], h0);
        h1 = max(values[k + 1], h1);
        h2 = max(values[k + 2], h2);
        h3 = max(values[k + 3], h3);
    }
    for (; k < count; ++k) {
        l0 = min(values[k], l0);
        h0 = max(values[k], h0);
    }
    lo = min(l3, min(l2, min(l1, l0)));
    hi = max(h3, max(h2, max(h1, h0)));
}

} // namespace

void PlotSeries::start_chunk(std::uint64_t ticks, bool gap)
{
    // A full chunk is followed by one twice its size. A gap in the ticks too wide for an offset ends
    // a chunk early: the next is about as big as the points between the last two such gaps, so that
    // a signal sent in bursts, or one point at a time, does not keep chunks mostly empty.
    std::size_t capacity = first_chunk_points;
    if (gap) {
        capacity = std::clamp(std::bit_ceil(run_), std::size_t{1}, chunk_points);
        run_ = 0;
    } else if (!chunks_.empty()) {
        capacity = std::min(2 * std::size_t{chunks_.back().capacity}, chunk_points);
    }
    Chunk chunk;
    chunk.start = first_ + size_;
    chunk.base = ticks;
    chunk.capacity = static_cast<std::uint32_t>(capacity);
    const std::size_t bytes = capacity * (sizeof(double) + sizeof(std::uint32_t));
    chunk.store.reset(static_cast<double*>(::operator new(bytes)));
    chunks_.push_back(std::move(chunk));
}

void PlotSeries::append(std::uint64_t ticks, double value)
{
    if (size_ > 0 && ticks < last_)
        ticks = last_;
    if (chunks_.empty())
        start_chunk(ticks, false);
    else if (ticks - chunks_.back().base > UINT32_MAX)
        start_chunk(ticks, true);
    else if (chunks_.back().size == chunks_.back().capacity)
        start_chunk(ticks, false);
    Chunk& chunk = chunks_.back();
    chunk.value()[chunk.size] = value;
    chunk.offset()[chunk.size] = static_cast<std::uint32_t>(ticks - chunk.base);
    ++chunk.size;
    ++size_;
    ++run_;
    last_ = ticks;
}

void PlotSeries::clear()
{
    chunks_.clear();
    first_ = 0;
    size_ = 0;
    last_ = 0;
    run_ = 0;
}

void PlotSeries::drop_front(std::size_t count)
{
    if (count >= size_) {
        clear();
        return;
    }
    first_ += count;
    size_ -= count;
    const auto kept = std::find_if(chunks_.begin(), chunks_.end(),
                                   [&](const Chunk& c) { return c.start + c.size > first_; });
    chunks_.erase(chunks_.begin(), kept);
}

std::size_t PlotSeries::chunk_of(std::size_t serial) const
{
    if (serial >= chunks_.back().start)
        return chunks_.size() - 1;
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), serial,
                                        [](std::size_t s, const Chunk& c) { return s < c.start; });
    return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

PlotPoint PlotSeries::at(std::size_t index) const
{
    const std::size_t serial = first_ + index;
    const Chunk& chunk = chunks_[chunk_of(serial)];
    const std::size_t k = serial - chunk.start;
    return {seconds(chunk.base + chunk.offset()[k]), chunk.value()[k]};
}

std::size_t PlotSeries::lower_bound(double time) const
{
    if (size_ == 0 || !(time > 0)) // every time is at least 0
        return 0;
    // The points before `time` are those up to the last tick whose seconds are below it: then the
    // search compares ticks, first for the chunk, by its first point still held, then within it.
    const std::uint64_t below = last_tick_within(0, std::nextafter(time, -INFINITY));
    if (below == UINT64_MAX)
        return size_;
    const auto first_held = [&](const Chunk& c) { return &c == &chunks_[0] ? first_ - c.start : 0; };
    const auto after = std::partition_point(chunks_.begin(), chunks_.end(), [&](const Chunk& c) {
        return c.base + c.offset()[first_held(c)] <= below;
    });
    if (after == chunks_.begin())
        return 0;
    const Chunk& c = after[-1];
    const std::uint32_t* offsets = c.offset();
    const std::uint32_t* found = std::upper_bound(offsets + first_held(c), offsets + c.size, below - c.base);
    return c.start + static_cast<std::size_t>(found - offsets) - first_;
}

std::optional<std::size_t> PlotSeries::nearest(double time) const
{
    if (size_ == 0)
        return std::nullopt;
    const std::size_t after = lower_bound(time);
    if (after == 0)
        return 0;
    if (after == size_)
        return size_ - 1;
    return time - at(after - 1).time <= at(after).time - time ? after - 1 : after;
}

std::optional<std::pair<double, double>> PlotSeries::value_range(std::size_t from, std::size_t to) const
{
    to = std::min(to, size_);
    if (from >= to)
        return std::nullopt;
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = from; i < to;) {
        const Span s = span(i);
        const std::size_t count = std::min(s.count, to - i);
        widen(lo, hi, s.value, count);
        i += count;
    }
    if (lo > hi) // every value was NaN
        return std::nullopt;
    return std::pair{lo, hi};
}

PlotSeries::Span PlotSeries::span(std::size_t index) const
{
    const std::size_t serial = first_ + index;
    const Chunk& chunk = chunks_[chunk_of(serial)];
    const std::size_t k = serial - chunk.start;
    return {chunk.base, chunk.offset() + k, chunk.value() + k, chunk.size - k};
}

std::uint64_t PlotSeries::last_tick_within(std::uint64_t from, double time) const
{
    // The tick of `time` by multiplication is right but for rounding: check it, then gallop up from
    // the best tick known to be within and halve the step back, so that the answer is exact.
    std::uint64_t lo = from;
    const double guess = std::floor(time * static_cast<double>(tick_hz_ == 0 ? 1 : tick_hz_));
    if (guess >= 0 && guess < 0x1p64) {
        const auto g = static_cast<std::uint64_t>(guess);
        if (g > lo && seconds(g) <= time)
            lo = g;
    }
    for (std::uint64_t step = 1;; step = std::min(2 * step, std::uint64_t{1} << 62)) {
        if (lo == UINT64_MAX)
            return lo;
        std::uint64_t hi = lo + std::min(step, UINT64_MAX - lo);
        if (seconds(hi) <= time) {
            lo = hi;
            continue;
        }
        while (hi - lo > 1) { // seconds(lo) <= time < seconds(hi)
            const std::uint64_t mid = lo + (hi - lo) / 2;
            (seconds(mid) <= time ? lo : hi) = mid;
        }
        return lo;
    }
}

std::size_t PlotSeries::bytes() const
{
    std::size_t held = chunks_.capacity() * sizeof(Chunk) + sizeof(*this);
    for (const Chunk& c : chunks_)
        held += c.capacity * (sizeof(double) + sizeof(std::uint32_t));
    return held;
}

PlotReduction reduce(const PlotSeries& series, double from, double to, std::size_t columns)
{
    PlotReduction out;
    out.from = from;
    out.to = to;
    out.columns.assign(columns, PlotColumn{});
    if (!(to > from) || columns == 0 || series.empty())
        return out;

    const std::size_t begin = series.lower_bound(from);
    const std::size_t end = series.lower_bound(std::nextafter(to, INFINITY));
    if (begin > 0)
        out.before = series.at(begin - 1);
    if (end < series.size())
        out.after = series.at(end);
    out.points = end - begin;
    if (begin == end)
        return out;

    const double scale = static_cast<double>(columns) / (to - from);
    const double last_column = static_cast<double>(columns - 1);
    // The same arithmetic as plot_column, which callers use to place a time.
    const auto column_of = [&](double t) {
        double x = (t - from) * scale;
        x = x < 0 ? 0 : (x > last_column ? last_column : x);
        return static_cast<std::size_t>(x);
    };
    // The last time that column_of puts into `column`, exact to the bit, so that every point lands
    // exactly where column_of would put it.
    const auto column_end = [&](std::size_t column) {
        double edge = from + static_cast<double>(column + 1) / scale;
        while (edge > from && column_of(edge) > column)
            edge = std::nextafter(edge, -INFINITY);
        while (column_of(std::nextafter(edge, INFINITY)) == column)
            edge = std::nextafter(edge, INFINITY);
        return edge;
    };

    // First position from `k` on in `span` (up to `held`) whose tick is beyond `limit`: a galloping
    // search, since the next column starts close by.
    const auto beyond = [](const PlotSeries::Span& span, std::size_t k, std::size_t held,
                           std::uint64_t limit) {
        if (span.base > limit || span.offset[k] > limit - span.base)
            return k;
        const std::uint64_t within = limit - span.base;
        if (span.offset[held - 1] <= within)
            return held;
        std::size_t step = 1, a = k, b = k + 1; // offset[a] <= within < offset[held - 1]
        while (span.offset[b] <= within) {
            a = b;
            step *= 2;
            b = std::min(held - 1, b + step);
        }
        while (a + 1 < b) { // offset[a] <= within < offset[b]
            const std::size_t mid = a + (b - a) / 2;
            (span.offset[mid] <= within ? a : b) = mid;
        }
        return b;
    };
    const double rate = static_cast<double>(series.tick_hz() == 0 ? 1 : series.tick_hz());

    // The points are read a chunk at a time: `span` holds point `at` and those after it in its chunk,
    // `k` is the position of the next point in it.
    std::size_t at = begin;
    PlotSeries::Span span = series.span(at);
    std::size_t k = 0;
    std::optional<double> known; // the time of the point at k, when already worked out
    while (at + k < end) {
        const std::uint64_t first_tick = span.base + span.offset[k];
        const double first_time = known ? *known : series.seconds(first_tick);
        known.reset();
        const std::size_t c = column_of(first_time);
        PlotColumn& column = out.columns[c];
        column.first = span.value[k];
        column.first_time = first_time;
        double lo = column.first, hi = column.first;

        // Ticks up to `limit` are in the column. It starts as the tick of the column's end by
        // multiplication, less a margin for rounding, once checked; while the point past it is still
        // in the column, it moves up to that point's tick, a few times, then to the exact last tick.
        bool exact = c + 1 == columns;
        std::uint64_t limit = exact ? UINT64_MAX : first_tick;
        if (!exact) {
            const double guess = (from + static_cast<double>(c + 1) / scale) * rate - 2;
            if (guess > static_cast<double>(first_tick) && guess < 0x1p63) {
                const auto g = static_cast<std::uint64_t>(guess);
                if (column_of(series.seconds(g)) == c)
                    limit = g;
            }
        }
        std::size_t count = 0, steps = 0;
        for (;;) {
            const std::size_t held = std::min(span.count, end - at);
            const std::size_t stop = beyond(span, k, held, limit);
            if (stop < held && !exact) {
                const std::uint64_t tick = span.base + span.offset[stop];
                const double t = series.seconds(tick);
                if (column_of(t) == c) {
                    limit = tick;
                    if (++steps > 3) {
                        limit = series.last_tick_within(tick, column_end(c));
                        exact = true;
                    }
                    continue;
                }
                known = t;
            }
            if (stop > k) {
                widen(lo, hi, span.value + k, stop - k);
                count += stop - k;
                column.last = span.value[stop - 1];
                column.last_time =
                    count == 1 ? first_time : series.seconds(span.base + span.offset[stop - 1]);
            }
            k = stop;
            if (k < held || at + k == end)
                break;
            at += k; // the column may go on into the next chunk
            span = series.span(at);
            k = 0;
        }
        column.min = lo;
        column.max = hi;
        column.count = static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
    }
    return out;
}

} // namespace tvr
