// A signal of a second trace laid over the plot of the first: its points read from the other trace's
// frames with the signal's own value function, every time moved by an offset (set by hand, or the
// time between a chosen event in each trace).
#pragma once

#include "analysis/frame_stream.h"
#include "engine/plot_feed.h"

#include <string>

namespace tvr {

// The signal's points among the frames of `other`, each at its time plus `offset` seconds; a point
// that would fall before the first trace's start (time 0) is left out.
PlotSeries overlay_series(FrameStream& other, const PlotSignal& signal, double offset);

// The overlaid signal as the plot names it: "B: CAN0: Engine.Speed (+1.5 s)".
PlotSignal overlay_signal(const PlotSignal& signal, const std::string& trace, double offset);

} // namespace tvr
