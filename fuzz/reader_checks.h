// What every trace reader fuzz target checks of a loaded capture, and the same bytes read again in
// two blocks. A failed check aborts the run, which the fuzzer reports as a finding.
#pragma once

#include "core/formats/error_frame.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace tvr::fuzz {

// Limits a format's reader keeps beyond a consistent capture.
struct TraceBounds {
    unsigned max_bus = std::numeric_limits<unsigned>::max();
    std::size_t max_skipped_kinds = std::numeric_limits<std::size_t>::max();
};

// Valid frames in time order, marks on loaded frames, valid error frames, a tick rate.
inline void check_trace(const Trace& trace, const TraceBounds& bounds = {})
{
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        validate(trace.frames[i]); // throws, and so crashes the run, on an invalid frame
        if (trace.frames[i].bus > bounds.max_bus ||
            (i > 0 && trace.frames[i].time < trace.frames[i - 1].time))
            std::abort();
    }
    for (const MarkerEvent& m : trace.markers) {
        if (m.frame >= trace.frames.size() || m.number < 1 || m.number > 3)
            std::abort();
        if (!(trace.frames[m.frame].marker_bits & (1u << (m.number - 1))))
            std::abort();
    }
    for (const ErrorFrameEvent& e : trace.error_frames)
        validate(e);
    if (trace.summary.tick_hz == 0 || trace.summary.skipped.size() > bounds.max_skipped_kinds)
        std::abort();
}

// The bytes fed to a fresh reader of `format` as two blocks, cut at `cut` (at most bytes.size()).
inline Trace read_in_two(const TraceFormat& format, std::string_view bytes, std::size_t cut,
                         bool error_frames = false)
{
    TraceCollector collector(64);
    if (error_frames)
        collector.keep_error_frames();
    auto reader = format.make_reader(collector);
    reader->begin_file();
    reader->feed(bytes.substr(0, cut));
    reader->feed(bytes.substr(cut));
    reader->end_file();
    return collector.finish(reader->summary());
}

// Two readings of the same bytes load as many frames, count as many unreadable lines and keep the
// same error frames.
inline void check_same_reading(const Trace& a, const Trace& b)
{
    if (a.frames.size() != b.frames.size() || a.summary.unreadable != b.summary.unreadable ||
        a.error_frames != b.error_frames)
        std::abort();
}

struct Readings {
    Trace whole;
    Trace split;
};

// The bytes read whole and in two blocks cut at `cut`: both readings consistent within `bounds`,
// and alike as check_same_reading says.
inline Readings read_both_ways(const TraceFormat& format, std::string_view bytes, std::size_t cut,
                               const TraceBounds& bounds = {}, bool error_frames = false)
{
    Readings r;
    r.whole = read_trace_bytes(format, bytes, 64, error_frames);
    check_trace(r.whole, bounds);
    r.split = read_in_two(format, bytes, cut, error_frames);
    check_trace(r.split, bounds);
    check_same_reading(r.split, r.whole);
    return r;
}

// The same frame content, times aside.
inline bool same_content(const Frame& a, const Frame& b)
{
    return a.id == b.id && a.flags == b.flags && a.length == b.length && a.tx == b.tx &&
           std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

// Calls `each` with every line of `text`, without its line end.
template <class Each> void for_each_line(std::string_view text, Each each)
{
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        each(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
}

} // namespace tvr::fuzz
