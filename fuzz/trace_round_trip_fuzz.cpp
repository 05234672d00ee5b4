// Random frames, error frames, marks and capture facts written by every format that reads and writes,
// read back and written again: a text format must give the same lines, a binary one the same frames.
// What a format writes, it must read as it was (error frames as far as the format keeps them).
#include "core/formats/memory_output.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tvr;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
};

constexpr std::uint8_t fd_lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

// The next valid frame the input describes, times never going backwards.
bool next_frame(Input& in, std::uint64_t& time, Frame& f)
{
    f = Frame{};
    const std::uint8_t kind = in.byte();
    time += in.byte() % 4 == 0 ? 0 : in.word() % 100000;
    f.time = time;
    f.bus = static_cast<std::uint8_t>(in.byte() % trace_bus_count); // a trace may carry 64 buses
    if (kind & 0x80) {
        f.flags = LIN;
        f.bus %= 2;
        f.id = in.byte() % 64;
        f.length = static_cast<std::uint8_t>(in.byte() % 9);
        f.pid = in.byte();
        f.checksum = in.byte();
        f.checksum_type = in.byte();
        f.errors = in.byte();
    } else {
        f.id = in.word();
        if (kind & 0x01) {
            f.flags |= Extended;
            f.id &= 0x1FFFFFFF;
        } else {
            f.id &= 0x7FF;
        }
        if (kind & 0x02) {
            f.flags |= FD | (kind & 0x04 ? BRS : 0) | (kind & 0x08 ? ESI : 0);
            f.length = fd_lengths[in.byte() % 16];
        } else {
            f.length = static_cast<std::uint8_t>(in.byte() % 9);
            if (kind & 0x10)
                f.flags |= RTR;
        }
    }
    if (kind & 0x20) {
        f.flags |= Tx;
        f.tx = true;
    }
    if (!(f.flags & RTR))
        for (unsigned i = 0; i < f.length; ++i)
            f.data[i] = in.byte();
    try {
        validate(f);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

// The capture as one format writes it: frames with marks after them, error frames before the first
// frame of a later time, capture facts first, a stop last.
struct Capture {
    std::vector<Frame> frames;
    std::vector<MarkerEvent> markers;    // frame = index of the frame the mark follows
    std::vector<ErrorFrameEvent> errors; // in time order
    bool facts = false;
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop;
};

std::string write(const TraceFormat& format, const Capture& c, std::uint32_t rate, std::int64_t start_unix_ns)
{
    MemoryOutput out;
    auto writer = format.make_writer(out, {rate, TraceRole::Export, start_unix_ns});
    writer->begin();
    if (c.facts)
        writer->capture(c.integrity, c.dropped);
    auto mark = c.markers.begin();
    auto error = c.errors.begin();
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        for (; error != c.errors.end() && error->time < c.frames[i].time; ++error)
            writer->error_frame(*error);
        writer->frame(c.frames[i]);
        for (; mark != c.markers.end() && mark->frame == i; ++mark)
            writer->marker(*mark);
    }
    for (; error != c.errors.end(); ++error)
        writer->error_frame(*error);
    writer->stop(c.stop);
    writer->finish();
    return out.bytes();
}

Capture captured(const Trace& t)
{
    Capture c;
    c.frames = t.frames;
    for (Frame& f : c.frames)
        f.marker_bits = 0; // the writer is given the marks as records
    c.markers = t.markers;
    c.errors = t.error_frames;
    c.facts = t.capture_line;
    c.integrity = t.integrity;
    c.dropped = t.dropped;
    c.stop = t.stop_reason;
    return c;
}

[[noreturn]] void fail(const TraceFormat& format, const char* what)
{
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(format.name.size()), format.name.data(), what);
    std::abort();
}

std::uint64_t ns(std::uint64_t ticks, std::uint32_t rate)
{
    return ticks * (1'000'000'000 / rate);
}

// `b` was read back with its time zero `zero_ns` after `a`'s (formats with absolute times start at
// their first frame).
bool same_frame(const Frame& a, std::uint32_t a_rate, const Frame& b, std::uint32_t b_rate,
                std::int64_t zero_ns)
{
    // Only what every format carries is compared: ASC's LIN lines have no direction, and the LIN status
    // fields differ by format (a text format's lines are compared whole instead).
    const std::uint16_t direction = a.is_lin() ? Tx : 0;
    return a.id == b.id && a.bus == b.bus && a.length == b.length &&
           (a.flags | direction) == (b.flags | direction) && (a.is_lin() || a.is_tx() == b.is_tx()) &&
           ns(a.time, a_rate) == ns(b.time, b_rate) + static_cast<std::uint64_t>(zero_ns) &&
           ((a.flags & RTR) || std::memcmp(a.data, b.data, a.length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    constexpr std::uint32_t rates[] = {4000, 1'000'000, 1'000'000'000};
    const std::uint32_t rate = rates[in.byte() % 3];
    Capture all;
    all.facts = in.byte() & 1;
    all.integrity = in.byte() & 1;
    all.dropped = in.word();
    std::uint64_t time = 0;
    while (in.more() && all.frames.size() < 200) {
        Frame f;
        if (!next_frame(in, time, f))
            continue;
        all.frames.push_back(f);
        const std::uint8_t kind = in.byte();
        if (kind % 16 == 0) {
            ErrorFrameEvent e;
            e.time = f.time;
            e.bus = static_cast<std::uint8_t>(kind / 16 % 3);
            e.tx = kind & 0x80;
            e.error_class = in.word() & can_error_class_mask;
            for (std::uint8_t& b : e.data)
                b = in.byte();
            all.errors.push_back(e);
        }
        const std::uint8_t marks = in.byte();
        if (marks % 8 == 0)
            all.markers.push_back(
                {static_cast<std::uint32_t>(all.frames.size() - 1), f.time, 1u + marks / 8 % 3});
    }
    if (in.byte() & 1)
        all.stop = "Host receive queue full; capture stopped";
    // An error frame is written before the first frame of a later time; text formats keep times to the
    // microsecond, so the next frame must come at least a microsecond later for the order to read back.
    std::erase_if(all.errors, [&](const ErrorFrameEvent& e) {
        for (const Frame& f : all.frames)
            if (f.time > e.time)
                return ns(f.time - e.time, rate) < 1000;
        return false;
    });

    for (const TraceFormat* format : trace_formats()) {
        if (!format->make_reader || !format->make_writer)
            continue;
        // Only what the format carries.
        Capture c;
        std::vector<std::uint32_t> index(all.frames.size(), UINT32_MAX);
        for (std::size_t i = 0; i < all.frames.size(); ++i) {
            const Frame& f = all.frames[i];
            const std::uint32_t needs = f.is_lin() ? CarriesLin : (f.flags & FD) ? CarriesCanFd : CarriesCan;
            if (!format->can_carry(needs))
                continue;
            index[i] = static_cast<std::uint32_t>(c.frames.size());
            c.frames.push_back(f);
        }
        if (format->can_carry(CarriesMarkers))
            for (const MarkerEvent& m : all.markers)
                if (index[m.frame] != UINT32_MAX)
                    c.markers.push_back({index[m.frame], m.time, m.number});
        if (format->can_carry(CarriesErrorFrames))
            c.errors = all.errors;
        if (format->can_carry(CarriesCapture)) {
            c.facts = all.facts;
            c.integrity = all.integrity;
            c.dropped = all.dropped;
            c.stop = all.stop;
        }

        const std::string first = write(*format, c, rate, 0);
        const Trace read = read_trace_bytes(*format, first, trace_frame_limit, true);
        if (read.summary.unreadable != 0 || read.summary.end_cut || read.frames.size() != c.frames.size())
            fail(*format, "not read back whole");
        // Formats with absolute times (candump's epoch seconds) give their time zero back.
        const std::string second =
            write(*format, captured(read), read.summary.tick_hz, read.summary.start_unix_ns);
        if (!format->binary && second != first)
            fail(*format, "other lines the second time");
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            if ((format->binary || rate != 1'000'000'000) &&
                !same_frame(c.frames[i], rate, read.frames[i], read.summary.tick_hz,
                            read.summary.start_unix_ns))
                fail(*format, "another frame read back");
        if (read.markers.size() != c.markers.size())
            fail(*format, "other marks read back");
        if (read.error_frames.size() != c.errors.size())
            fail(*format, "other error frames read back");
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            ErrorFrameEvent want = c.errors[i], got = read.error_frames[i];
            if (format->error_frame_kept)
                format->error_frame_kept(want);
            const bool same_time =
                ns(want.time, rate) ==
                ns(got.time, read.summary.tick_hz) + static_cast<std::uint64_t>(read.summary.start_unix_ns);
            want.time = got.time;
            if (!(want == got) || ((format->binary || rate != 1'000'000'000) && !same_time))
                fail(*format, "another error frame read back");
        }
        if (format->can_carry(CarriesCapture) &&
            (read.capture_line != c.facts ||
             (c.facts && (read.integrity != c.integrity || read.dropped != c.dropped)) ||
             read.stop_reason != c.stop))
            fail(*format, "other capture facts read back");
    }
    return 0;
}
