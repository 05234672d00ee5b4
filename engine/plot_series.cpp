#include "engine/plot_series.h"

#include <algorithm>
#include <cmath>

namespace tvr {

void PlotSeries::append(double time, double value)
{
    if (size_ > 0) {
        const double last = back().time;
        if (!(time >= last)) // also catches NaN
            time = last;
    }
    const std::size_t offset = (first_ + size_) % chunk_points;
    if (offset == 0)
        chunks_.push_back(std::make_unique<Chunk>());
    Chunk& chunk = *chunks_.back();
    chunk.time[offset] = time;
    chunk.value[offset] = value;
    ++size_;
}

void PlotSeries::clear()
{
    chunks_.clear();
    first_ = 0;
    size_ = 0;
}

void PlotSeries::drop_front(std::size_t count)
{
    if (count >= size_) {
        clear();
        return;
    }
    first_ += count;
    size_ -= count;
    const std::size_t whole = first_ / chunk_points;
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(whole));
    first_ -= whole * chunk_points;
}

PlotPoint PlotSeries::at(std::size_t index) const
{
    index += first_;
    const Chunk& chunk = *chunks_[index / chunk_points];
    const std::size_t offset = index % chunk_points;
    return {chunk.time[offset], chunk.value[offset]};
}

std::size_t PlotSeries::lower_bound(double time) const
{
    // First the chunk, by its first time, then the point within it.
    std::size_t lo = 0, hi = chunks_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (chunks_[mid]->time[mid == 0 ? first_ : 0] < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return 0;
    const std::size_t chunk = lo - 1;
    const std::size_t begin = chunk == 0 ? first_ : 0;
    const std::size_t end = std::min(chunk_points, first_ + size_ - chunk * chunk_points);
    const double* times = chunks_[chunk]->time;
    const auto found = static_cast<std::size_t>(std::lower_bound(times + begin, times + end, time) - times);
    return chunk * chunk_points + found - first_;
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
        for (std::size_t k = 0; k < count; ++k) {
            const double v = s.value[k];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        i += count;
    }
    if (lo > hi) // every value was NaN
        return std::nullopt;
    return std::pair{lo, hi};
}

PlotSeries::Span PlotSeries::span(std::size_t index) const
{
    const std::size_t slot = first_ + index;
    const Chunk& chunk = *chunks_[slot / chunk_points];
    const std::size_t offset = slot % chunk_points;
    const std::size_t count = std::min(chunk_points - offset, size_ - index);
    return {chunk.time + offset, chunk.value + offset, count};
}

std::size_t PlotSeries::bytes() const
{
    return chunks_.size() * sizeof(Chunk) + chunks_.capacity() * sizeof(chunks_[0]) + sizeof(*this);
}

PlotReduction reduce(const PlotSeries& series, double from, double to, std::size_t columns)
{
    PlotReduction out;
    out.from = from;
    out.to = to;
    out.columns.assign(columns, PlotColumn{});
    if (!(to > from) || columns == 0 || series.empty())
        return out;

    std::size_t i = series.lower_bound(from);
    const std::size_t end = series.lower_bound(std::nextafter(to, INFINITY));
    if (i > 0)
        out.before = series.at(i - 1);
    if (end < series.size())
        out.after = series.at(end);
    out.points = end - i;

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
    // First index after `i` whose time is beyond `edge`, at most `end`: a galloping search, since the
    // next column starts close by. Only the times of the probes are read; the points between them
    // are read once, for their values, below.
    const auto beyond = [&](std::size_t i, double edge) {
        std::size_t step = 1, lo = i, hi = i + 1;
        while (hi < end && series.at(hi).time <= edge) {
            lo = hi;
            step *= 2;
            hi = std::min(end, hi + step);
        }
        hi = std::min(hi, end);
        while (lo + 1 < hi) { // time(lo) <= edge < time(hi), or hi == end
            const std::size_t mid = lo + (hi - lo) / 2;
            if (series.at(mid).time <= edge)
                lo = mid;
            else
                hi = mid;
        }
        return hi;
    };

    while (i < end) {
        const PlotPoint first = series.at(i);
        const std::size_t c = column_of(first.time);
        const std::size_t j = c + 1 == columns ? end : beyond(i, column_end(c));
        PlotColumn& column = out.columns[c];
        const PlotPoint last = series.at(j - 1);
        column.first = first.value;
        column.first_time = first.time;
        column.last = last.value;
        column.last_time = last.time;
        column.count = static_cast<std::uint32_t>(std::min<std::size_t>(j - i, UINT32_MAX));
        // The extremes: a plain loop over the values alone, which the compiler turns into vector code.
        double lo = first.value, hi = first.value;
        for (std::size_t k = i; k < j;) {
            const PlotSeries::Span span = series.span(k);
            const std::size_t count = std::min(span.count, j - k);
            for (std::size_t m = 0; m < count; ++m) {
                const double v = span.value[m];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            k += count;
        }
        column.min = lo;
        column.max = hi;
        i = j;
    }
    return out;
}

} // namespace tvr
