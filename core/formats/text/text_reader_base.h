// What the line-oriented readers (candump log, TRC; ASC its tally) share: the summary's bookkeeping of
// frames, time order and time resolution, and reasons of skipped lines without an allocation per line or
// without a reason per name beyond a few.
#pragma once

#include "core/formats/bus_names.h"
#include "core/formats/text/line_splitter.h"
#include "core/formats/trace_reader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

class FrameTally {
public:
    explicit FrameTally(TraceSink& sink) : sink_(&sink) {}

    // A copied reader hands on to its own sink.
    void rebind(TraceSink& sink) { sink_ = &sink; }

    // Hands the frame on with `ns` as its time; false (and limit_reached) when the sink refused it.
    bool frame(Frame& frame, std::uint64_t ns, ReadSummary& summary)
    {
        frame.time = ns;
        frame.raw_tick = 0;
        if (!sink_->frame(frame)) {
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

    // Hands the error frame on with `ns` as its time; counted as skipped when the sink has no place.
    void error_frame(ErrorFrameEvent& event, std::uint64_t ns, ReadSummary& summary)
    {
        event.time = ns;
        if (!sink_->error_frame(event)) {
            summary.skip("error frames");
            return;
        }
        ++summary.error_frames;
        note_time(ns, summary);
    }

    void marker(std::uint32_t number, std::uint64_t ns, ReadSummary& summary)
    {
        note_time(ns, summary);
        sink_->marker({static_cast<std::uint32_t>(summary.frames), ns, number});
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

    TraceSink* sink_;
    std::uint64_t last_ns_ = 0;
    bool whole_4000_ = true; // every time is a multiple of 250 us
    bool whole_us_ = true;   // every time is a multiple of 1 us
};

// Skipped lines counted each under its own name ("frames on channel vcan7"), up to `most_names`
// names; lines of any further name under one reason for them all. Names in the reason are cut to
// `name_chars`.
class NamedSkips {
public:
    NamedSkips(std::string_view reason, std::string_view others, std::size_t most_names,
               std::size_t name_chars = std::string_view::npos)
        : reason_(reason), others_(others), most_names_(most_names), name_chars_(name_chars)
    {
    }

    void skip(std::string_view name, ReadSummary& summary)
    {
        for (const std::string& known : names_) {
            if (known == name) {
                skip_named(name, summary);
                return;
            }
        }
        if (names_.size() < most_names_) {
            names_.emplace_back(name);
            skip_named(name, summary);
        } else {
            summary.skip(others_);
        }
    }

private:
    void skip_named(std::string_view name, ReadSummary& summary)
    {
        std::string reason(reason_);
        reason.append(name.substr(0, name_chars_));
        summary.skip(reason);
    }

    std::string_view reason_;
    std::string_view others_;
    std::size_t most_names_;
    std::size_t name_chars_;
    std::vector<std::string> names_; // the names met so far, in full
};

// The plumbing every line-oriented reader has the same way: text split into lines across blocks
// (LF, CR LF or CR line ends), overlong lines counted as unreadable, and reading that stops once the
// sink refuses a frame. `Lines` reads one line: `bool line(std::string_view)`; it may also define
// `bool last_line(std::string_view)` for a file's last line when that has no line end.
template <class Lines> class LineReader : public TraceReader {
public:
    bool feed(std::string_view bytes) override
    {
        if (stopped_)
            return false;
        splitter_.feed(bytes, [this](std::string_view text) { return lines().line(text); });
        summary_.unreadable += splitter_.take_overlong();
        return !stopped_;
    }

    void end_file() override
    {
        if (!stopped_)
            splitter_.end([this](std::string_view text) { return lines().line(text); },
                          [this](std::string_view text) { return lines().last_line(text); });
        else
            splitter_.end([](std::string_view) { return false; });
        summary_.unreadable += splitter_.take_overlong();
    }

    const ReadSummary& summary() const override { return summary_; }

protected:
    // A last line without a line end is read as any other unless `Lines` says otherwise.
    bool last_line(std::string_view text) { return lines().line(text); }

    // The state every line reader carries from line to line: whether it stopped, where the file
    // stands and what the splitter holds. Readers add their own (TraceReader::resume_state).
    std::string line_state() const
    {
        std::string state;
        state += stopped_ ? 'S' : '-';
        state += first_line_ ? 'F' : '-';
        state += splitter_.state();
        return state;
    }

    // Editors on Windows may start a text file with the UTF-8 byte order mark; set first_line_ again
    // when a file begins.
    void skip_byte_order_mark(std::string_view& text)
    {
        if (first_line_ && text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        first_line_ = false;
    }

    ReadSummary summary_;
    bool stopped_ = false;
    bool first_line_ = true;

private:
    Lines& lines() { return static_cast<Lines&>(*this); }

    LineSplitter splitter_;
};

// A line reader that also keeps the names the file gives its buses.
template <class Lines> class LineTraceReader : public LineReader<Lines>, public BusNaming {
public:
    static constexpr std::uint32_t bus_count = trace_bus_count;

    std::string_view bus_name(std::uint32_t bus) const override
    {
        return bus < bus_count ? std::string_view(names_[bus]) : std::string_view{};
    }

protected:
    // The line state with the bus names met so far.
    std::string line_state() const
    {
        std::string state;
        for (const std::string& name : names_) {
            state += name;
            state += '\x1f';
        }
        return state + LineReader<Lines>::line_state();
    }

    std::array<std::string, bus_count> names_; // the name of each bus; empty while the file named none
};

// Appends a number to a reader's resume_state text.
inline void add_state(std::string& state, std::uint64_t value)
{
    char text[24];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    state.append(text, end);
    state += ';';
}

// Nanoseconds of `ticks` at `hz` ticks per second, without overflow for any 64-bit tick count that
// stays inside 64-bit nanoseconds.
inline std::uint64_t ticks_to_ns(std::uint64_t ticks, std::uint32_t hz)
{
    if (hz == 1'000'000'000)
        return ticks;
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

} // namespace tvr
