// Collecting a whole trace in memory and placing its marks.
#include "core/formats/trace.h"

#include <algorithm>

namespace tvr {

void ReadSummary::skip(std::string_view reason, std::uint64_t count)
{
    for (SkippedKind& kind : skipped) {
        if (kind.reason == reason) {
            kind.count += count;
            return;
        }
    }
    skipped.push_back({std::string(reason), count});
}

std::uint64_t trace_evidence(const ReadSummary& summary)
{
    std::uint64_t found = summary.frames + summary.markers + summary.error_frames + summary.recognised;
    for (const SkippedKind& kind : summary.skipped)
        found += kind.count;
    return found;
}

TraceCollector::TraceCollector(std::size_t frame_limit) : frame_limit_(frame_limit) {}

void TraceCollector::expect_frames(std::size_t frames)
{
    trace_.frames.reserve(std::min(frame_limit_, trace_.frames.size() + frames));
}

bool TraceCollector::frame(const Frame& frame)
{
    if (trace_.frames.size() >= frame_limit_)
        return false;
    trace_.frames.push_back(frame);
    return true;
}

void TraceCollector::marker(const MarkerEvent& event)
{
    trace_.markers.push_back(event);
}

bool TraceCollector::error_frame(const ErrorFrameEvent& event)
{
    if (!keep_error_frames_)
        return false;
    trace_.error_frames.push_back(event);
    return true;
}

void TraceCollector::capture(bool integrity, std::uint32_t dropped)
{
    trace_.capture_line = true;
    trace_.integrity = integrity;
    trace_.dropped = dropped;
}

void TraceCollector::stop(std::string_view reason)
{
    trace_.stop_reason = std::string(reason);
}

Trace TraceCollector::finish(const ReadSummary& summary)
{
    Trace trace = std::move(trace_);
    trace.summary = summary;
    const std::uint64_t divisor = summary.tick_hz == 0 ? 1 : 1'000'000'000 / summary.tick_hz;
    for (ErrorFrameEvent& e : trace.error_frames)
        e.time /= divisor;
    trace.summary.unreadable +=
        place_markers(trace.frames, trace.markers, summary.tick_hz, summary.in_time_order);
    return trace;
}

} // namespace tvr
