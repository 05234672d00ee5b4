// The points of one plotted signal and their reduction to what a screen can show.
//
// A series holds (time, value) pairs in time order, the times as integer capture ticks, in chunks
// that are never copied once filled. A chunk keeps the ticks of its first point and, per point, a
// 32-bit tick offset from it and the double value: 12 bytes a point, times exact to the tick. A tick
// gap too wide for an offset starts a new chunk; chunks start small and double up to chunk_points,
// so a slow signal whose points are each far apart does not hold a mostly empty chunk per point.
//
// The reduction keeps, for every pixel column of a time range, the first, last, smallest and
// largest value that falls into it: a one-frame spike among a million points always reaches the
// screen, however far the view is zoomed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace tvr {

// Seconds of a frame time in ticks of `tick_hz`. Every plotted time goes through this one
// conversion, so a time computed from a frame compares equal to the plotted point's.
inline double plot_seconds(std::uint64_t ticks, unsigned tick_hz)
{
    return static_cast<double>(ticks) / static_cast<double>(tick_hz == 0 ? 1 : tick_hz);
}

struct PlotPoint {
    double time = 0; // seconds since the capture's first frame
    double value = 0;
};

class PlotSeries {
public:
    static constexpr std::size_t chunk_points = 4096;     // the most points of one chunk
    static constexpr std::size_t first_chunk_points = 16; // the first chunk's, doubling from there

    PlotSeries() = default; // ticks of one second
    explicit PlotSeries(unsigned tick_hz) : tick_hz_(tick_hz) {}

    unsigned tick_hz() const { return tick_hz_; }
    // The rate the ticks count at; the points already held are read at the new rate.
    void set_tick_hz(unsigned tick_hz) { tick_hz_ = tick_hz; }
    double seconds(std::uint64_t ticks) const { return plot_seconds(ticks, tick_hz_); }

    // Appends a point; a time before the last one is taken as equal to it (the list is never reordered).
    void append(std::uint64_t ticks, double value);
    void clear();
    // Forgets the oldest `count` points; the indices of the others go down by `count`.
    void drop_front(std::size_t count);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    PlotPoint at(std::size_t index) const;
    PlotPoint back() const { return {seconds(last_), chunks_.back().value()[chunks_.back().size - 1]}; }

    // Index of the first point at or after `time` in seconds (size() when none).
    std::size_t lower_bound(double time) const;
    // The point nearest to `time`, none when the series is empty.
    std::optional<std::size_t> nearest(double time) const;
    // Smallest and largest value of the points in [from, to) by index.
    std::optional<std::pair<double, double>> value_range(std::size_t from, std::size_t to) const;

    // Bytes held, chunks and their table included: the memory figure of the plot.
    std::size_t bytes() const;

    // The points of the chunk holding `index`, from that index to the chunk's end: point k is at
    // tick base + offset[k].
    struct Span {
        std::uint64_t base;
        const std::uint32_t* offset;
        const double* value;
        std::size_t count;
    };
    Span span(std::size_t index) const;

    // The last tick from `from` on whose seconds are at most `time`; seconds(from) must not exceed it.
    std::uint64_t last_tick_within(std::uint64_t from, double time) const;

private:
    struct Release {
        void operator()(double* store) const { ::operator delete(store); }
    };
    struct Chunk {
        std::size_t start = 0;  // serial number of its first point
        std::uint64_t base = 0; // ticks of its first point
        std::uint32_t size = 0, capacity = 0;
        std::unique_ptr<double[], Release> store; // one block: `capacity` values, then their offsets
        double* value() const { return store.get(); }
        std::uint32_t* offset() const { return reinterpret_cast<std::uint32_t*>(store.get() + capacity); }
    };
    void start_chunk(std::uint64_t ticks, bool gap);
    std::size_t chunk_of(std::size_t serial) const;

    // Points are numbered serially as appended; point i of the series is serial first_ + i.
    std::vector<Chunk> chunks_;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
    std::uint64_t last_ = 0; // ticks of the newest point
    std::size_t run_ = 0;    // points since the last gap that started a chunk
    unsigned tick_hz_ = 1;
};

// One pixel column of a reduced series.
struct PlotColumn {
    double first = 0, last = 0, min = 0, max = 0;
    double first_time = 0, last_time = 0;
    std::uint32_t count = 0; // points in the column; 0 means the column is empty
};

// The series reduced to `columns` columns over [from, to) in seconds, plus the nearest point on either
// side of the range so that a line can be drawn to the edges.
struct PlotReduction {
    double from = 0, to = 0;
    std::vector<PlotColumn> columns;
    std::optional<PlotPoint> before;
    std::optional<PlotPoint> after;
    std::size_t points = 0; // points inside the range
};

// Column of `time` for a range split into `columns` columns; times at `to` fall into the last one.
inline std::size_t plot_column(double time, double from, double to, std::size_t columns)
{
    const double x = (time - from) * (static_cast<double>(columns) / (to - from));
    if (x <= 0)
        return 0;
    const auto column = static_cast<std::size_t>(x);
    return column < columns ? column : columns - 1;
}

// Reduces the points of `series` in [from, to]; `to` must exceed `from` and `columns` be at least 1.
PlotReduction reduce(const PlotSeries& series, double from, double to, std::size_t columns);

} // namespace tvr
