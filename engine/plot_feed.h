// The plotted signals of a capture: which message each one is read from, how its value is taken
// from a frame, and its points so far. The feed is handed each batch of new frames once, so a live
// tick costs only what arrived, and is rebuilt from the retained frames after a clear or an open.
#pragma once

#include "core/frame.h"
#include "engine/plot_series.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tvr {

struct PlotSignal {
    std::string name;
    std::string unit;
    std::optional<std::uint8_t> bus; // none: the message on every bus
    std::uint32_t definition = 0;    // definition_id of the message
    // The signal's physical value in a frame of the message; none when the frame does not carry it
    // (too short, or another multiplexer value).
    std::function<std::optional<double>(const Frame&)> value;
    // The value as the signal's decoder prints it (the plot's CSV); none: the shortest text.
    std::function<std::string(double)> number_text;
    // Value-table texts by raw value: a signal with texts is drawn as steps, labelled.
    std::vector<std::pair<double, std::string>> labels;
};

// The bus a signal is read from as the list names it ("CAN0", "LIN1"); empty for every bus.
std::string bus_label(const PlotSignal& signal);
// The signal's name as the plot shows it: with its bus in front ("CAN0: Engine.Speed").
std::string shown_name(const PlotSignal& signal);

// Kind of a capture event drawn across the plot.
enum class PlotEventKind { start, stop, loss };

struct PlotEvent {
    double time = 0;
    PlotEventKind kind = PlotEventKind::start;
};

class PlotFeed {
public:
    // Most points one signal keeps; the oldest are dropped beyond it (their memory a chunk at a time).
    static constexpr std::size_t point_limit = 8u << 20;

    std::size_t add(PlotSignal signal);
    // A signal whose points come from elsewhere (another trace, moved in time): the capture's frames
    // do not feed it and rebuilding leaves its points as they are. Its series keeps its own tick rate.
    std::size_t add_points(PlotSignal signal, PlotSeries series);
    bool external(std::size_t index) const { return signals_[index].external; }
    // The points of a signal from elsewhere, for its owner to extend as its source grows.
    PlotSeries& external_series(std::size_t index) { return signals_[index].series; }
    void remove(std::size_t index);
    void clear_signals();

    std::size_t size() const { return signals_.size(); }
    const PlotSignal& signal(std::size_t index) const { return signals_[index].signal; }
    const PlotSeries& series(std::size_t index) const { return signals_[index].series; }

    // Frames appended to the capture since the last call; times are in ticks of `tick_hz`.
    void append(std::span<const Frame> frames, unsigned tick_hz)
    {
        append(frames.begin(), frames.end(), tick_hz);
    }
    // The same for any range of frames (the frame store's blocks are not one span).
    template <class It> void append(It first, It last, unsigned tick_hz)
    {
        for (Entry& entry : signals_) {
            if (entry.external)
                continue;
            entry.series.set_tick_hz(tick_hz);
            for (It it = first; it != last; ++it)
                take(entry, *it);
            trim(entry);
        }
    }
    // Forgets every point read from the capture (it was cleared); the signals stay.
    void clear_points();
    // Forgets the points and reads them again from `frames` (a trace was opened, a signal added).
    void rebuild(std::span<const Frame> frames, unsigned tick_hz);

    // Time of the newest point of any signal; none when there are no points.
    std::optional<double> newest() const;
    // Time of the oldest point of any signal.
    std::optional<double> oldest() const;

private:
    struct Entry {
        PlotSignal signal;
        PlotSeries series;
        bool external = false;
    };
    static void take(Entry& entry, const Frame& frame)
    {
        const PlotSignal& s = entry.signal;
        if (definition_id(frame) != s.definition || (s.bus && frame.bus != *s.bus))
            return;
        if (const std::optional<double> value = s.value(frame))
            entry.series.append(frame.time, *value);
    }
    static void trim(Entry& entry);

    std::vector<Entry> signals_;
};

} // namespace tvr
