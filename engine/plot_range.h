// The time window of a plot and how the mouse moves it: zoom about a point, pan by a distance, fit
// everything, follow the newest time. Plain arithmetic, so that every gesture is tested headless.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace tvr {

struct PlotRange {
    double from = 0;
    double to = 1;

    double width() const { return to - from; }
    friend bool operator==(const PlotRange&, const PlotRange&) = default;
};

// Narrowest window a zoom reaches (1 us) and widest (about 31 years): beyond these the axis labels
// and the double arithmetic stop meaning anything.
inline constexpr double plot_min_width = 1e-6;
inline constexpr double plot_max_width = 1e9;

// Zooms by `factor` (below 1 zooms in) keeping the value at `anchor` where it is on screen.
inline PlotRange zoom_at(PlotRange range, double anchor, double factor, double min_width = plot_min_width,
                         double max_width = plot_max_width)
{
    const double width = std::clamp(range.width() * factor, min_width, max_width);
    const double share = range.width() > 0 ? (anchor - range.from) / range.width() : 0.5;
    const double from = anchor - share * width;
    return {from, from + width};
}

// Zoom factor of a mouse wheel turn: one notch (120 units) zooms in or out by 15 %.
inline double wheel_zoom_factor(int delta)
{
    double factor = 1;
    const double step = delta > 0 ? 0.85 : 1 / 0.85;
    for (int notches = std::abs(delta) / 120; notches > 0; --notches)
        factor *= step;
    return factor;
}

// Moves the window by `pixels` of a plot `width_pixels` wide; dragging right (positive) shows earlier times.
inline PlotRange pan_by(PlotRange range, double pixels, double width_pixels)
{
    if (width_pixels <= 0)
        return range;
    const double shift = -pixels / width_pixels * range.width();
    return {range.from + shift, range.to + shift};
}

// The window between two dragged edges (either order); none narrower than the minimum.
inline PlotRange box_zoom(double a, double b, double min_width = plot_min_width)
{
    PlotRange range{std::min(a, b), std::max(a, b)};
    if (range.width() < min_width) {
        const double middle = (range.from + range.to) / 2;
        range = {middle - min_width / 2, middle + min_width / 2};
    }
    return range;
}

// Everything from `first` to `last` with a small margin; a single instant gets a one-second window.
inline PlotRange fit_range(double first, double last)
{
    if (!(last > first))
        return {first - 0.5, first + 0.5};
    const double margin = (last - first) * 0.02;
    return {first - margin, last + margin};
}

// The window that follows the newest time: the same width, its right edge just past `newest`.
inline PlotRange follow_range(PlotRange range, double newest)
{
    const double width = range.width();
    const double to = newest + width * 0.02;
    return {to - width, to};
}

} // namespace tvr
