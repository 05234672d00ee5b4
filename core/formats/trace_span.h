// A time range of a trace (--start/--end of the command-line tools, Export range... in the window):
// a sink in front of another that hands on only the frames, marks and error frames inside it, and
// everything else (capture facts, stop reason, notes) as it comes.
#pragma once

#include "core/formats/trace_reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tvr {

// Nanoseconds since the trace's time zero, both ends included.
struct TraceSpan {
    std::uint64_t start = 0;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();

    bool whole() const { return start == 0 && end == std::numeric_limits<std::uint64_t>::max(); }
    bool holds(std::uint64_t ns) const { return ns >= start && ns <= end; }
};

// Seconds as the user types them ("12.5", "1:02.25") in nanoseconds. Throws std::runtime_error
// naming `option` ("--start: use seconds, for example 12.5 or 1:02.5").
std::uint64_t span_time(std::string_view option, std::string_view text);

class SpanSink final : public TraceSink {
public:
    SpanSink(TraceSink& next, TraceSpan range) : next_(next), range_(range) {}

    bool frame(const Frame& frame) override
    {
        if (!range_.holds(frame.time)) {
            ++outside_;
            return true;
        }
        return next_.frame(frame);
    }
    void marker(const MarkerEvent& event) override
    {
        if (range_.holds(event.time))
            next_.marker(event);
    }
    void capture(bool integrity, std::uint32_t dropped) override { next_.capture(integrity, dropped); }
    void stop(std::string_view reason) override { next_.stop(reason); }
    void note(std::string_view text) override { next_.note(text); }
    bool error_frame(const ErrorFrameEvent& event) override
    {
        return range_.holds(event.time) ? next_.error_frame(event) : true;
    }

    // Frames read outside the range.
    std::uint64_t outside() const { return outside_; }

private:
    TraceSink& next_;
    TraceSpan range_;
    std::uint64_t outside_ = 0;
};

} // namespace tvr
