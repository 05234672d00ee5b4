// What the line-oriented readers (candump log, TRC) share: the summary's bookkeeping of frames, time
// order and time resolution, and reasons of skipped lines without an allocation per line.
#pragma once

#include "core/formats/trace_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvr {

class FrameTally {
public:
    explicit FrameTally(TraceSink& sink) : sink_(sink) {}

    // Hands the frame on with `ns` as its time; false (and limit_reached) when the sink refused it.
    bool frame(Frame& frame, std::uint64_t ns, ReadSummary& summary)
    {
        frame.time = ns;
        frame.raw_tick = 0;
        if (!sink_.frame(frame)) {
            summary.limit_reached = true;
            return false;
        }
        ++summary.frames;
        if (ns < last_ns_)
            summary.in_time_order = false;
        last_ns_ = ns;
        note_time(ns, summary);
        return true;
    }

    void marker(std::uint32_t number, std::uint64_t ns, ReadSummary& summary)
    {
        note_time(ns, summary);
        sink_.marker({static_cast<std::uint32_t>(summary.frames), ns, number});
        ++summary.markers;
    }

    // "frames on channel 4": a reason with a number, built without allocating.
    static void skip_numbered(ReadSummary& summary, std::string_view what, std::uint64_t number)
    {
        char text[96];
        const std::size_t n = what.size() < 64 ? what.size() : 64;
        std::memcpy(text, what.data(), n);
        text[n] = ' ';
        char* end = std::to_chars(text + n + 1, text + sizeof text, number).ptr;
        summary.skip(std::string_view(text, static_cast<std::size_t>(end - text)));
    }

private:
    void note_time(std::uint64_t ns, ReadSummary& summary)
    {
        whole_4000_ = whole_4000_ && ns % 250'000 == 0;
        whole_us_ = whole_us_ && ns % 1000 == 0;
        summary.tick_hz = whole_4000_ ? 4000 : whole_us_ ? 1'000'000 : 1'000'000'000;
    }

    TraceSink& sink_;
    std::uint64_t last_ns_ = 0;
    bool whole_4000_ = true; // every time is a multiple of 250 us
    bool whole_us_ = true;   // every time is a multiple of 1 us
};

// Nanoseconds of `ticks` at `hz` ticks per second, without overflow for any 64-bit tick count that
// stays inside 64-bit nanoseconds.
inline std::uint64_t ticks_to_ns(std::uint64_t ticks, std::uint32_t hz)
{
    if (hz == 1'000'000'000)
        return ticks;
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

} // namespace tvr
