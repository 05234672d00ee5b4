// The statistics of plotted signals and of their messages over a time range: what the analysis panel
// under the plot shows, without Qt so that it is tested and measured headless.
#pragma once

#include "analysis/message_timing.h"
#include "analysis/signal_stats.h"
#include "core/frame_source.h"
#include "engine/plot_feed.h"

#include <string>
#include <vector>

namespace tvr {

// A plotted series' points within `range` (seconds), walked a chunk at a time.
SignalSummary series_stats(const PlotSeries& series, TimeRange range, double threshold);

struct MessageRow {
    std::string name; // as the plot names the signal's message: "CAN0: 600"
    std::optional<std::uint8_t> bus;
    std::uint32_t definition = 0;
    MessageTiming timing;
};

// The timing of each plotted signal's message (each message once) over the frames within `range`.
std::vector<MessageRow> message_rows(const PlotFeed& feed, const FrameSource& frames, TimeRange range,
                                     double gap_periods);

// The rows as the panel copies and exports them: a signal table and a message table with its gaps.
std::string signal_rows_csv(const PlotFeed& feed, const std::vector<SignalSummary>& rows);
std::string message_rows_csv(const std::vector<MessageRow>& rows);

} // namespace tvr
