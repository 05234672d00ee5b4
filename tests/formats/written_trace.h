// A Trace written with a format's writer into memory, as a conversion writes it.
#pragma once

#include "core/formats/memory_output.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"

#include <cstddef>
#include <string>

namespace tvr {

// The bytes of `t` (already reduced to what `f` carries) in format `f`: capture facts first, each
// error frame before the first frame later than it, each mark just before its frame, the stop last.
inline std::string written_trace(const TraceFormat& f, const Trace& t)
{
    MemoryOutput output;
    WriterSettings settings;
    settings.tick_hz = t.summary.tick_hz;
    settings.start_unix_ns = t.summary.start_unix_ns;
    auto writer = f.make_writer(output, settings);
    writer->begin();
    if (t.capture_line)
        writer->capture(t.integrity, t.dropped);
    std::size_t m = 0, e = 0;
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
        for (; e < t.error_frames.size() && t.error_frames[e].time < t.frames[i].time; ++e)
            writer->error_frame(t.error_frames[e]);
        for (; m < t.markers.size() && t.markers[m].frame == i; ++m)
            writer->marker(t.markers[m]);
        writer->frame(t.frames[i]);
    }
    for (; e < t.error_frames.size(); ++e)
        writer->error_frame(t.error_frames[e]);
    writer->stop(t.stop_reason);
    writer->finish();
    return output.bytes();
}

} // namespace tvr
