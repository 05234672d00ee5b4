/*
 * Builds an overlay in two independent steps: overlay_series() runs every frame of the other trace
 * through a visitor that decodes and shifts the matching ones, and overlay_signal() makes the
 * renamed copy of the signal to show them under.
 */
#include "ui/analysis/overlay.h"

#include "decode/signal_text.h"

#include <cmath>

namespace tvr {

namespace {

class OverlayPoints final : public FrameVisitor {
public:
    OverlayPoints(const PlotSignal& signal, std::int64_t offset, PlotSeries& series)
        : signal_(signal), offset_(offset), series_(series)
    {
    }
    bool frame(const Frame& frame) override
    {
        // A signal without a bus takes its message from any bus.
        if (definition_id(frame) != signal_.definition || (signal_.bus && frame.bus != *signal_.bus))
            return true;
        const std::optional<double> value = signal_.value(frame);
        // Signed, so that a shift to before time 0 shows as negative instead of wrapping to a huge
        // tick.
        const std::int64_t tick = static_cast<std::int64_t>(frame.time) + offset_;
        if (value && tick >= 0)
            series_.append(static_cast<std::uint64_t>(tick), *value);
        return true;
    }

private:
    const PlotSignal& signal_;
    std::int64_t offset_;
    PlotSeries& series_;
};

} // namespace

PlotSeries overlay_series(FrameStream& other, const PlotSignal& signal, double offset)
{
    PlotSeries series(other.tick_hz());
    // At 1000 ticks a second an offset of -0.5 s becomes -500, which drops a point at tick 200.
    OverlayPoints points(signal, std::llround(offset * other.tick_hz()), series);
    other.read(points);
    return series;
}

PlotSignal overlay_signal(const PlotSignal& signal, const std::string& trace, double offset)
{
    PlotSignal s = signal;
    const std::string bus = bus_label(signal);
    s.name = trace + ": " + (bus.empty() ? "" : bus + ": ") + signal.name;
    if (offset != 0)
        s.name += " (" + std::string(offset > 0 ? "+" : "") + short_number(offset) + " s)";
    // The bus is in the name: the plot shows the overlay's name as it is.
    s.bus.reset();
    return s;
}

} // namespace tvr
