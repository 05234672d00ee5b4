// Every pair of formats in the registry: a capture written in one, read back, written in the other and
// read back again keeps everything both formats carry (frames field by field, error frames as far as
// each format keeps them, marks on their frames, capture facts, the wall-clock start where both have
// one).
#include "core/formats/registry.h"
#include "core/formats/trace.h"

#include "tests/formats/written_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvr {
namespace {

constexpr std::uint32_t tick_hz = 1'000'000;
// 2025-12-22 10:40:00.5 UTC plus 123 us: no whole second, no 216 us step.
constexpr std::int64_t start_ns = 1'766'400'000'500'123'000;

// Formats whose files hold a wall-clock start (ASC and LIN CSV hold times from zero only).
bool has_start(const TraceFormat& f)
{
    return f.name != "ASC" && f.name != "LIN CSV";
}

// How finely the file's start time is kept: BLF's start is a calendar time to the millisecond.
std::int64_t start_resolution_ns(const TraceFormat& f)
{
    return f.name == "BLF" ? 1'000'000 : 1;
}

Frame can(std::uint32_t id, std::uint16_t flags, std::uint8_t length, std::uint8_t bus, std::uint64_t time)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.tx = (flags & Tx) != 0;
    f.bus = bus;
    f.length = length;
    f.time = time;
    if (!(flags & RTR))
        for (unsigned i = 0; i < length; ++i)
            f.data[i] = static_cast<std::uint8_t>(id + 31 * i);
    return f;
}

Frame lin(std::uint32_t id, std::uint8_t length, std::uint8_t bus, std::uint64_t time)
{
    Frame f = can(id, LIN, length, bus, time);
    auto bit = [id](int n) { return (id >> n) & 1u; };
    const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const unsigned p1 = 1u ^ bit(1) ^ bit(3) ^ bit(4) ^ bit(5);
    f.pid = static_cast<std::uint8_t>(id | p0 << 6 | p1 << 7);
    f.checksum = 0x5A;
    f.checksum_type = 2;
    return f;
}

// A capture with every kind of frame on buses 0 to 63, three marks, capture facts and a stop reason; times in
// us.
Trace reference()
{
    Trace t;
    std::uint64_t time = 1000;
    auto next = [&time] { return time += 1250; };
    t.frames = {
        can(0x123, 0, 2, 0, next()),
        can(0x7FF, Tx, 8, 1, next()),
        can(0x000, 0, 0, 2, next()),
        can(0x18FEF100, Extended, 8, 0, next()),
        can(0x1FFFFFFF, Extended | Tx, 1, 2, next()),
        can(0x7DF, RTR, 8, 0, next()),
        can(0x7DF, RTR, 0, 1, next()),
        can(0x18DAF110, Extended | RTR, 3, 0, next()),
        can(0x1A0, FD, 0, 0, next()),
        can(0x1A1, FD | BRS, 12, 1, next()),
        can(0x1A2, FD | ESI, 16, 2, next()),
        can(0x1A3, FD | BRS | ESI | Tx, 64, 0, next()),
        can(0x18DA00F1, Extended | FD | BRS, 48, 1, next()),
        can(0x1A4, FD, 8, 0, next()),
        lin(0x10, 8, 0, next()),
        lin(0x3C, 2, 1, next()),
        can(0x124, 0, 8, 0, time), // the same time as the frame before
        can(0x125, 0, 5, 0, next()),
        // Buses a logger does not have: channels 4, 7, 16 and 64 of other tools' traces.
        can(0x126, 0, 1, 3, next()),
        can(0x127, Extended | Tx, 2, 6, next()),
        can(0x128, FD | BRS, 12, 15, next()),
        can(0x129, 0, 3, 63, next()),
    };
    t.markers = {{2, t.frames[2].time, 1}, {9, t.frames[9].time, 2}, {17, t.frames[17].time, 3}};
    for (const MarkerEvent& m : t.markers)
        t.frames[m.frame].marker_bits |= static_cast<std::uint8_t>(1u << (m.number - 1));
    // Error frames between the frames: a plain bus error, a protocol error while sending with error
    // counters, a controller problem (which TRC and BLF cannot tell), one reported while sending.
    auto error = [&t](std::size_t after, std::uint8_t bus, bool tx, std::uint32_t error_class,
                      std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
        ErrorFrameEvent e;
        e.time = t.frames[after].time + 100;
        e.bus = bus;
        e.tx = tx;
        e.error_class = error_class;
        for (auto [i, b] : bytes)
            e.data[i] = b;
        return e;
    };
    t.error_frames = {
        error(0, 0, false, CanErrBusError, {}),
        error(3, 1, true, CanErrProt | CanErrBusError | CanErrCnt,
              {{2, CanErrProtStuff | CanErrProtTx}, {3, 0x0A}, {6, 0x10}, {7, 0x20}}),
        error(10, 2, false, CanErrCtrl | CanErrBusError, {{1, 0x08}}),
        error(16, 0, true, CanErrBusError, {}),
        error(19, 15, false, CanErrBusError, {}),
        error(21, 63, true, CanErrBusError, {}),
    };
    t.capture_line = true;
    t.integrity = true;
    t.dropped = 5;
    t.stop_reason = "Host receive queue full; capture stopped";
    t.summary.tick_hz = tick_hz;
    t.summary.start_unix_ns = start_ns;
    return t;
}

bool carries_frame(const TraceFormat& f, const Frame& frame)
{
    if (frame.flags & LIN)
        return f.can_carry(CarriesLin);
    return f.can_carry((frame.flags & FD) ? CarriesCanFd : CarriesCan);
}

// What of `t` the format can hold: its frames, and marks only on frames it keeps.
Trace carried(const Trace& t, const TraceFormat& f)
{
    Trace out;
    out.summary = t.summary;
    std::vector<std::int64_t> index(t.frames.size(), -1);
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
        if (!carries_frame(f, t.frames[i]))
            continue;
        index[i] = static_cast<std::int64_t>(out.frames.size());
        Frame copy = t.frames[i];
        copy.marker_bits = 0;
        out.frames.push_back(copy);
    }
    if (f.can_carry(CarriesMarkers)) {
        for (const MarkerEvent& m : t.markers) {
            if (index[m.frame] < 0)
                continue;
            out.markers.push_back({static_cast<std::uint32_t>(index[m.frame]), m.time, m.number});
            out.frames[static_cast<std::size_t>(index[m.frame])].marker_bits |=
                static_cast<std::uint8_t>(1u << (m.number - 1));
        }
    }
    if (f.can_carry(CarriesErrorFrames)) {
        for (ErrorFrameEvent e : t.error_frames) {
            if (f.error_frame_kept)
                f.error_frame_kept(e);
            out.error_frames.push_back(e);
        }
    }
    if (f.can_carry(CarriesCapture)) {
        out.capture_line = t.capture_line;
        out.integrity = t.integrity;
        out.dropped = t.dropped;
        out.stop_reason = t.stop_reason;
    }
    return out;
}

std::vector<std::uint8_t> payload(const Frame& f)
{
    return {f.data, f.data + ((f.flags & RTR) ? 0 : f.length)};
}

// Times in nanoseconds from the first frame, and the wall-clock time of the first frame.
std::uint64_t ns_of(const Trace& t, std::size_t i)
{
    const std::uint64_t hz = t.summary.tick_hz;
    return (t.frames[i].time - t.frames[0].time) * (1'000'000'000 / hz);
}

// `start_tolerance_ns` 0: the wall-clock start is not compared.
void expect_same(const Trace& want, const Trace& got, std::int64_t start_tolerance_ns)
{
    ASSERT_EQ(got.frames.size(), want.frames.size());
    EXPECT_EQ(got.summary.unreadable, 0u);
    EXPECT_TRUE(got.summary.skipped.empty()) << got.summary.skipped[0].reason;
    for (std::size_t i = 0; i < want.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Frame& a = want.frames[i];
        const Frame& b = got.frames[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.bus, a.bus);
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.tx, a.tx);
        EXPECT_EQ(b.length, a.length);
        EXPECT_EQ(payload(b), payload(a));
        EXPECT_EQ(b.marker_bits, a.marker_bits);
        EXPECT_EQ(ns_of(got, i), ns_of(want, i));
        if (a.flags & LIN) {
            EXPECT_EQ(b.pid, a.pid);
            EXPECT_EQ(b.checksum, a.checksum);
            EXPECT_EQ(b.checksum_type, a.checksum_type);
        }
    }
    ASSERT_EQ(got.error_frames.size(), want.error_frames.size());
    for (std::size_t i = 0; i < want.error_frames.size(); ++i) {
        SCOPED_TRACE("error frame " + std::to_string(i));
        ErrorFrameEvent a = want.error_frames[i], b = got.error_frames[i];
        // Times from the first frame, in nanoseconds.
        a.time = (a.time - want.frames[0].time) * (1'000'000'000 / want.summary.tick_hz);
        b.time = (b.time - got.frames[0].time) * (1'000'000'000 / got.summary.tick_hz);
        EXPECT_TRUE(a == b) << "class " << std::hex << b.error_class << " at " << std::dec << b.time;
    }
    ASSERT_EQ(got.markers.size(), want.markers.size());
    for (std::size_t i = 0; i < want.markers.size(); ++i) {
        EXPECT_EQ(got.markers[i].frame, want.markers[i].frame);
        EXPECT_EQ(got.markers[i].number, want.markers[i].number);
    }
    EXPECT_EQ(got.capture_line, want.capture_line);
    EXPECT_EQ(got.integrity, want.integrity);
    EXPECT_EQ(got.dropped, want.dropped);
    EXPECT_EQ(got.stop_reason, want.stop_reason);
    if (start_tolerance_ns > 0 && !want.frames.empty()) {
        auto first_wall = [](const Trace& t) {
            return t.summary.start_unix_ns +
                   static_cast<std::int64_t>(t.frames[0].time * (1'000'000'000 / t.summary.tick_hz));
        };
        EXPECT_LE(first_wall(want) - first_wall(got), start_tolerance_ns - 1);
        EXPECT_GE(first_wall(want) - first_wall(got), 0);
    }
}

std::vector<const TraceFormat*> round_trip_formats()
{
    std::vector<const TraceFormat*> out;
    for (const TraceFormat* f : trace_formats())
        if (f->make_reader && f->make_writer)
            out.push_back(f);
    return out;
}

TEST(RoundTrip, EveryFormatReadsBackWhatItCarries)
{
    const Trace ref = reference();
    for (const TraceFormat* f : round_trip_formats()) {
        SCOPED_TRACE(std::string(f->name));
        const Trace want = carried(ref, *f);
        const Trace got = read_trace_bytes(*f, written_trace(*f, want), trace_frame_limit, true);
        expect_same(want, got, has_start(*f) ? start_resolution_ns(*f) : 0);
    }
}

TEST(RoundTrip, EveryPairKeepsWhatBothCarry)
{
    const Trace ref = reference();
    const auto formats = round_trip_formats();
    for (const TraceFormat* a : formats) {
        for (const TraceFormat* b : formats) {
            SCOPED_TRACE(std::string(a->name) + " to " + std::string(b->name));
            const Trace in_a =
                read_trace_bytes(*a, written_trace(*a, carried(ref, *a)), trace_frame_limit, true);
            const Trace in_b =
                read_trace_bytes(*b, written_trace(*b, carried(in_a, *b)), trace_frame_limit, true);
            const bool both = has_start(*a) && has_start(*b);
            expect_same(carried(carried(ref, *a), *b), in_b,
                        both ? std::max(start_resolution_ns(*a), start_resolution_ns(*b)) : 0);
        }
    }
}

} // namespace
} // namespace tvr
