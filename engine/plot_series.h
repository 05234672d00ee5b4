// The points of one plotted signal and their reduction to what a screen can show.
//
// A series holds (time, value) pairs in time order, 16 bytes a point, in fixed-size chunks so that
// growing it never copies what is already there. The reduction keeps, for every pixel column of a
// time range, the first, last, smallest and largest value that falls into it: a one-frame spike
// among a million points always reaches the screen, however far the view is zoomed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tvr {

struct PlotPoint {
    double time = 0; // seconds since the capture's first frame
    double value = 0;
};

class PlotSeries {
public:
    static constexpr std::size_t chunk_points = 4096; // 64 KiB a chunk

    // Appends a point; a time before the last one is taken as equal to it (the list is never reordered).
    void append(double time, double value);
    void clear();
    // Forgets the oldest `count` points; the indices of the others go down by `count`.
    void drop_front(std::size_t count);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    PlotPoint at(std::size_t index) const;
    PlotPoint back() const { return at(size_ - 1); }

    // Index of the first point at or after `time` (size() when none).
    std::size_t lower_bound(double time) const;
    // The point nearest to `time`, none when the series is empty.
    std::optional<std::size_t> nearest(double time) const;
    // Smallest and largest value of the points in [from, to) by index.
    std::optional<std::pair<double, double>> value_range(std::size_t from, std::size_t to) const;

    // Bytes held, chunks included: the memory figure of the plot.
    std::size_t bytes() const;

    // The times and values of the chunk holding `index`, from that index to the chunk's end.
    struct Span {
        const double* time;
        const double* value;
        std::size_t count;
    };
    Span span(std::size_t index) const;

private:
    struct Chunk {
        double time[chunk_points];
        double value[chunk_points];
    };

    // Point i is slot first_ + i of the chunks laid end to end.
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t first_ = 0;
    std::size_t size_ = 0;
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
