#include "engine/plot_feed.h"

namespace tvr {

std::string bus_label(const PlotSignal& signal)
{
    if (!signal.bus)
        return {};
    return ((signal.definition & 0x40000000u) ? "LIN" : "CAN") + std::to_string(*signal.bus);
}

std::string shown_name(const PlotSignal& signal)
{
    const std::string bus = bus_label(signal);
    return bus.empty() ? signal.name : bus + ": " + signal.name;
}

std::size_t PlotFeed::add(PlotSignal signal)
{
    signals_.push_back(Entry{std::move(signal), {}});
    return signals_.size() - 1;
}

std::size_t PlotFeed::add_points(PlotSignal signal, PlotSeries series)
{
    signals_.push_back(Entry{std::move(signal), std::move(series), true});
    return signals_.size() - 1;
}

void PlotFeed::remove(std::size_t index)
{
    if (index < signals_.size())
        signals_.erase(signals_.begin() + static_cast<std::ptrdiff_t>(index));
}

void PlotFeed::clear_signals()
{
    signals_.clear();
}

void PlotFeed::trim(Entry& entry)
{
    if (entry.series.size() > point_limit)
        entry.series.drop_front(entry.series.size() - point_limit);
}

void PlotFeed::clear_points()
{
    for (Entry& entry : signals_)
        if (!entry.external)
            entry.series.clear();
}

void PlotFeed::rebuild(std::span<const Frame> frames, unsigned tick_hz)
{
    clear_points();
    append(frames, tick_hz);
}

std::optional<double> PlotFeed::newest() const
{
    std::optional<double> time;
    for (const Entry& entry : signals_) {
        if (!entry.series.empty() && (!time || entry.series.back().time > *time))
            time = entry.series.back().time;
    }
    return time;
}

std::optional<double> PlotFeed::oldest() const
{
    std::optional<double> time;
    for (const Entry& entry : signals_) {
        if (!entry.series.empty() && (!time || entry.series.at(0).time < *time))
            time = entry.series.at(0).time;
    }
    return time;
}

} // namespace tvr
