// What ties the plot panel to a capture: the new frames of the store reach the plotted signals once,
// the user's marks and the capture's start, stop and losses are drawn across the plot, and a picked
// point and the list's selection lead to each other.
#pragma once

#include "engine/frame_store.h"
#include "ui/plot/plot_panel.h"

#include <functional>
#include <optional>

namespace tvr {

class CaptureState;
class FrameView;

class PlotLink : public FrameStoreReader {
public:
    PlotLink(FrameView& engine, const CaptureState& capture, PlotPanel& panel);
    ~PlotLink();
    PlotLink(const PlotLink&) = delete;
    PlotLink& operator=(const PlotLink&) = delete;

    // Reads every retained frame into `feed` (a signal was added, a trace opened).
    void rebuild(PlotFeed& feed) const;

    // The window's tick, and after a trace was opened: the frames that arrived since the last call
    // reach the signals (read only now, when the capture's tick rate is known), then capture start
    // and stop, new losses and marks, and one redraw.
    void tick();

    // The frame that carries the point of `signal` at `time` seconds: its index in the store.
    std::optional<std::size_t> frame_of(std::size_t signal, double time) const;

    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore& store, std::size_t count) override;
    void frames_cleared(const FrameStore& store) override;
    void marker_added(const FrameStore& store, const MarkerEvent& event) override;

private:
    void reset_events();
    double newest_seconds() const;
    void read_marks();

    FrameView& engine_; // the engine's frames
    const CaptureState& capture_;
    PlotPanel& panel_;
    bool dirty_ = false;
    std::size_t unread_ = 0; // store index of the first frame the signals have not seen
    bool replaced_ = false;  // the store was cleared or replaced: read everything again
    bool was_active_ = false;
    std::uint32_t dropped_ = 0;
    std::vector<PlotMark> marks_;
    std::vector<PlotEvent> events_;
};

} // namespace tvr
