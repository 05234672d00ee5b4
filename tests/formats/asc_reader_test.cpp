#include "core/formats/asc/asc_date.h"
#include "core/formats/asc/asc_reader.h"
#include "core/formats/calendar.h"
#include "core/formats/local_zone.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "core/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvr {
namespace {

constexpr const char* export_example =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n"
    "// NELVAR_CAPTURE 1 0\r\n"
    "0.000000 1 123 Rx d 2 01 02\r\n"
    "// NELVAR_MARKER 1.000000 1\r\n"
    "1.000000 1 123 Rx d 2 03 04\r\n";

constexpr const char* recording_header =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar continuous recording; session timestamps retained across parts\r\n";

std::vector<std::uint8_t> payload(const Frame& f)
{
    if (f.flags & RTR)
        return {};
    return {f.data, f.data + f.length};
}

Trace read_asc(std::string_view text, std::size_t frame_limit = trace_frame_limit)
{
    return read_trace_bytes(asc_format(), text, frame_limit);
}

// The text fed to a fresh reader in two blocks, cut at `cut`.
Trace read_asc_in_two(std::string_view text, std::size_t cut)
{
    TraceCollector c;
    AscReader r(c);
    r.begin_file();
    r.feed(text.substr(0, cut));
    r.feed(text.substr(cut));
    r.end_file();
    return c.finish(r.summary());
}

bool same(const Frame& a, const Frame& b)
{
    return a.id == b.id && a.bus == b.bus && a.length == b.length && a.raw_tick == b.raw_tick &&
           payload(a) == payload(b) && a.flags == b.flags && a.pid == b.pid && a.checksum == b.checksum &&
           a.checksum_type == b.checksum_type && a.errors == b.errors && a.time == b.time &&
           a.marker_bits == b.marker_bits && a.tx == b.tx;
}

TEST(AscReader, ExportedCaptureWithMarkerBeforeItsFrame)
{
    Trace t = read_asc(export_example);
    ASSERT_EQ(t.frames.size(), 2u);
    EXPECT_EQ(t.summary.tick_hz, 4000u);
    EXPECT_EQ(t.frames[0].time, 0u);
    EXPECT_EQ(t.frames[1].time, 4000u);
    EXPECT_EQ(t.frames[1].raw_tick, 4000u);
    EXPECT_EQ(t.frames[0].id, 0x123u);
    EXPECT_EQ(payload(t.frames[1]), (std::vector<std::uint8_t>{3, 4}));
    // The export writes a mark just before the frame it was placed on.
    ASSERT_EQ(t.markers.size(), 1u);
    EXPECT_EQ(t.markers[0].frame, 1u);
    EXPECT_EQ(t.markers[0].time, 4000u);
    EXPECT_EQ(t.markers[0].number, 1u);
    EXPECT_EQ(t.frames[1].marker_bits, 1u);
    EXPECT_EQ(t.frames[0].marker_bits, 0u);
    EXPECT_TRUE(t.capture_line);
    EXPECT_TRUE(t.integrity);
    EXPECT_EQ(t.dropped, 0u);
    EXPECT_EQ(t.summary.unreadable, 0u);
    EXPECT_FALSE(t.summary.limit_reached);
}

TEST(AscReader, RecordingMarksFollowTheirFrameAndLastFactsWin)
{
    std::string text = std::string(recording_header) +
                       "// NELVAR_CAPTURE 1 0\r\n"
                       "0.000000 1 123 Rx d 2 01 02\r\n"
                       "0.500000 1 124 Rx d 0 \r\n"
                       "1.000000 1 123 Rx d 2 03 04\r\n"
                       "// NELVAR_MARKER 0.500000 2\r\n" // placed on the second frame, written later
                       "// NELVAR_MARKER 1.000000 3\r\n"
                       "// NELVAR_CAPTURE 1 7\r\n"
                       "// NELVAR_STOP Host receive queue full; capture stopped\r\n";
    Trace t = read_asc(text);
    ASSERT_EQ(t.frames.size(), 3u);
    ASSERT_EQ(t.markers.size(), 2u);
    EXPECT_EQ(t.markers[0].frame, 1u);
    EXPECT_EQ(t.markers[1].frame, 2u);
    EXPECT_EQ(t.frames[1].marker_bits, 0x02u);
    EXPECT_EQ(t.frames[2].marker_bits, 0x04u);
    EXPECT_EQ(t.dropped, 7u);
    EXPECT_EQ(t.stop_reason, "Host receive queue full; capture stopped");
    EXPECT_EQ(t.summary.unreadable, 0u);
}

struct LineCase {
    const char* line;
    std::uint32_t id;
    std::uint8_t bus;
    std::uint16_t flags;
    std::uint8_t length;
    std::vector<std::uint8_t> data;
    std::uint64_t time; // ticks at 4000 Hz
};

TEST(AscReader, FrameLines)
{
    std::vector<std::uint8_t> sixty_four;
    std::string fd64 = "0.250000 CANFD 3 Tx 1FFFFFFFx 1 1 F 64";
    for (int i = 0; i < 64; ++i) {
        sixty_four.push_back(static_cast<std::uint8_t>(i * 3));
        char b[4];
        std::snprintf(b, sizeof b, " %02X", i * 3);
        fd64 += b;
    }
    fd64 += " 0 0 7000 0 0 0 0 0";
    const LineCase cases[] = {
        {"12.345000 1 123 Rx d 3 01 02 03", 0x123, 0, 0, 3, {1, 2, 3}, 49380},
        {"12.345000 2 18FEF100x Tx d 8 11 22 33 44 55 66 77 88",
         0x18FEF100,
         1,
         Extended | Tx,
         8,
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
         49380},
        {"1.000000 1 7DF Rx r 8", 0x7DF, 0, RTR, 8, {}, 4000},
        {"1.000000 3 0 Rx d 0 ", 0, 2, 0, 0, {}, 4000},
        {"123.456000 CANFD 1 Rx 1A0 1 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 3000 0 0 0 0 0",
         0x1A0,
         0,
         FD | BRS,
         12,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         493824},
        {fd64.c_str(), 0x1FFFFFFF, 2, FD | BRS | ESI | Extended | Tx, 64, sixty_four, 1000},
        {"// NELVAR_LIN 24.691250 0 3c 27d3c 8 01 02 03 04 05 06 07 08",
         0x3C,
         0,
         LIN,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8},
         98765},
        {"// NELVAR_LIN 0.000000 1 3c 10010011 0 ", 0x3C, 1, LIN, 0, {}, 0},
        // Other tools: tabs and runs of spaces, trailing fields, names, remote requests without length.
        {"   0.500000\t1  123             Rx   d 2 0a ff  Length = 240000 BitCount = 124 ID = 291",
         0x123,
         0,
         0,
         2,
         {0x0A, 0xFF},
         2000},
        {"0.500000 1 7DFx Rx r", 0x7DF, 0, Extended | RTR, 0, {}, 2000},
        {"0.500000 CANFD 2 Rx 1A0 EngineData 0 1 2 2 AA BB 130000 130 5000 1234 0 0 0 0",
         0x1A0,
         1,
         FD | ESI,
         2,
         {0xAA, 0xBB},
         2000},
        // A CAN FD line whose flags word lacks the FD bit is a classic frame.
        {"0.500000 CANFD 1 Rx 123 0 0 2 2 01 02 0 0 0 0 0 0 0 0", 0x123, 0, 0, 2, {1, 2}, 2000},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        Trace t = read_asc(std::string(c.line) + "\r\n");
        ASSERT_EQ(t.frames.size(), 1u);
        EXPECT_EQ(t.summary.unreadable, 0u);
        const Frame& f = t.frames[0];
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.bus, c.bus);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.tx, (c.flags & Tx) != 0);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(payload(f), c.data);
        EXPECT_EQ(t.summary.tick_hz, 4000u);
        EXPECT_EQ(f.time, c.time);
    }
    Trace lin = read_asc("// NELVAR_LIN 0.000000 1 3c 10010011 0 \r\n");
    EXPECT_EQ(lin.frames[0].pid, 0x11);
    EXPECT_EQ(lin.frames[0].checksum, 0x00);
    EXPECT_EQ(lin.frames[0].checksum_type, 1);
    EXPECT_EQ(lin.frames[0].errors, 0x10);
}

TEST(AscReader, LinesOtherThanFrames)
{
    // Understood and ignored: no frame, nothing skipped.
    for (const char* line : {"date Tue Dec 22 04:32:04.000 pm 2026", "Begin Triggerblock Tue Dec 22 2026",
                             "End TriggerBlock", "// version 7.0.0", "// NELVAR_FUTURE 1 2 3",
                             "base hex timestamps absolute", "no internal events logged",
                             "internal events logged", "0.000000 Start of measurement", "", "   \t"}) {
        SCOPED_TRACE(line);
        Trace t = read_asc(std::string(line) + "\r\n");
        EXPECT_EQ(t.frames.size(), 0u);
        EXPECT_EQ(t.summary.unreadable, 0u);
    }
    // Not understood: skipped and counted.
    for (const char* line : {
             "1.000000 1 800 Rx d 1 00",                                            // standard id above 0x7FF
             "1.000000 65 123 Rx d 1 00",                                           // channel 4
             "1.000000 0 123 Rx d 1 00",                                            // channel 0
             "1.000000 1 123 Rx d 3 01 02",                                         // bytes missing
             "1.000000 1 123 Rx d 1 100",                                           // byte out of range
             "1.000000 1 123 TxRq d 1 00",                                          // direction
             "1.000000 65 ErrorFrame",                                              // channel 65
             "1.000000 CANFD 1 Rx 123 1 0 9 9 00 00 00 00 00 00 00 00 00 0 0 3000", // FD length 9
             "1.000000 CANFD 1 Rx 123 2 2 1 1 00",                                  // BRS not 0/1
             "CAN 1 Status:chip status error active",                               // no time
             "// NELVAR_MARKER 1.000000 4",
             "// NELVAR_MARKER 1.000000 0",
             "// NELVAR_CAPTURE 2 0",
             "// NELVAR_CAPTURE 1",
             "// NELVAR_LIN 1.000000 2 3c 0 0 ", // LIN bus 2
             "// NELVAR_LIN 1.000000 0 40 0 0 ", // LIN id 64
             "base oct",
             "99999999999999999999.0 1 123 Rx d 0 ", // time overflow
             "-1.0 1 123 Rx d 0 ",
             "\x01\x02\xff garbage",
         }) {
        SCOPED_TRACE(line);
        Trace t = read_asc(std::string(line) + "\r\n");
        EXPECT_EQ(t.frames.size(), 0u);
        EXPECT_EQ(t.summary.unreadable, 1u);
    }
}

// CANalyzer's status, statistics and J1939 transport lines hold no frame: skipped by kind, not
// unreadable.
TEST(AscReader, AnalyserEventLinesAreSkippedByKind)
{
    const Trace t = read_asc("base hex timestamps absolute\r\n"
                             "   0.001088 CAN 1 Status:chip status error active\r\n"
                             "   0.015991 CAN 2 Status:chip status error passive - TxErr: 132 RxErr: 0\r\n"
                             "   1.000000 1  Statistic: D 5 R 0 XD 0 XR 0 E 1 O 0 B 33.00%\r\n"
                             "   1.000000 Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%\r\n"
                             "   1.500000 1  J1939TP FEE3p 6 0 0 - Rx d 23 FF FF FF FF FF FF FF FF\r\n"
                             "   1.600000 J1939TP FECAp 6 0 4 fe Rx d 14 00 FF 00 00 00 00 00 00\r\n"
                             "   2.000000 1 123 Rx d 1 05\r\n");
    EXPECT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.summary.unreadable, 0u);
    ASSERT_EQ(t.summary.skipped.size(), 3u);
    EXPECT_EQ(t.summary.skipped[0].reason, "status lines");
    EXPECT_EQ(t.summary.skipped[0].count, 2u);
    EXPECT_EQ(t.summary.skipped[1].reason, "statistics lines");
    EXPECT_EQ(t.summary.skipped[1].count, 2u);
    EXPECT_EQ(t.summary.skipped[2].reason, "J1939TP lines");
    EXPECT_EQ(t.summary.skipped[2].count, 2u);
}

std::int64_t local_ns(std::int64_t year, unsigned month, unsigned day, std::int64_t ns_of_day)
{
    return days_from_civil(year, month, day) * 86'400'000'000'000 + ns_of_day;
}

constexpr std::int64_t h_ns = 3'600'000'000'000;
constexpr std::int64_t min_ns = 60'000'000'000;
constexpr std::int64_t s_ns = 1'000'000'000;

TEST(AscDate, FormsOtherToolsWrite)
{
    struct Case {
        const char* text;
        std::int64_t local;
    };
    const Case cases[] = {
        {"Mon Jan 3 10:15:30.123 am 2027", local_ns(2027, 1, 3, 10 * h_ns + 15 * min_ns + 30'123'000'000)},
        {"Mon Jan 3 10:15:30.123 pm 2027", local_ns(2027, 1, 3, 22 * h_ns + 15 * min_ns + 30'123'000'000)},
        {"Wed Jun 30 03:48:33 PM 2021", local_ns(2021, 6, 30, 15 * h_ns + 48 * min_ns + 33 * s_ns)},
        {"Tue Dec 22 12:00:00.000 am 2026", local_ns(2026, 12, 22, 0)},                       // midnight
        {"Tue Dec 22 12:30:00.000 pm 2026", local_ns(2026, 12, 22, 12 * h_ns + 30 * min_ns)}, // noon
        {"Tue Jan 07 13:14:48.626 am 2020", local_ns(2020, 1, 7, 13 * h_ns + 14 * min_ns + 48'626'000'000)},
        {"Sam Sep 30 15:06:13.191 2017", local_ns(2017, 9, 30, 15 * h_ns + 6 * min_ns + 13'191'000'000)},
        {"Mon Dec 6 11:21:13 2021", local_ns(2021, 12, 6, 11 * h_ns + 21 * min_ns + 13 * s_ns)},
        {"Di Okt 1 08:00:00.000 vorm. 2024", local_ns(2024, 10, 1, 8 * h_ns)},
        {"Fr Dez 20 04:00:00 nachm. 2024", local_ns(2024, 12, 20, 16 * h_ns)},
        {"Mi M\xC3\xA4r 5 09:00:00 2025", local_ns(2025, 3, 5, 9 * h_ns)},
        {"Mi M\xE4r 5 09:00:00 2025", local_ns(2025, 3, 5, 9 * h_ns)},
        {"Do Mai 29 23:59:59.999999999 2025", local_ns(2025, 5, 29, 24 * h_ns - 1)},
        {"Feb 29 00:00:00 2024", local_ns(2024, 2, 29, 0)}, // no day name
    };
    for (const Case& c : cases) {
        std::int64_t got = 0;
        EXPECT_TRUE(parse_asc_date(c.text, got)) << c.text;
        EXPECT_EQ(got, c.local) << c.text;
    }
    for (const char* bad : {
             "Tue Dec 22 2026",                 // no time
             "Tue Foo 22 04:32:04 pm 2026",     // no month
             "Tue Feb 30 04:32:04 pm 2026",     // no such day
             "Tue Feb 29 04:32:04 pm 2025",     // not a leap year
             "Tue Dec 22 24:00:00 2026",        // hour
             "Tue Dec 22 04:60:00 2026",        // minute
             "Tue Dec 22 04:32:4 2026",         // one digit of seconds
             "Tue Dec 22 04:32:04.000 pm 26",   // two-digit year
             "Tue Dec 22 04:32:04.000 pm 2262", // past 64-bit nanoseconds
             "Tue Dec 22 04:32:04.000 pm 2026 x",
             "",
         }) {
        std::int64_t got = 0;
        EXPECT_FALSE(parse_asc_date(bad, got)) << bad;
    }
}

// The date is the trace's wall-clock start (local time); a trigger block's date before the first
// frame counts over it, as python-can writes its times from the block's. A later file's times move
// by the difference of its date.
TEST(AscReader, DateLineIsTheWallClockStart)
{
    const std::int64_t at =
        unix_from_local_ns(local_ns(2027, 1, 3, 10 * h_ns + 15 * min_ns + 30'123'000'000));
    Trace dated = read_asc("date Mon Jan 3 10:15:30.123 am 2027\r\n"
                           "base hex  timestamps absolute\r\n"
                           "internal events logged\r\n"
                           "Begin Triggerblock\r\n"
                           "   0.000000 Start of measurement\r\n"
                           "   0.500000 1 123 Rx d 1 05\r\n"
                           "End TriggerBlock\r\n");
    EXPECT_EQ(dated.summary.start_unix_ns, at);
    EXPECT_EQ(dated.summary.unreadable, 0u);
    ASSERT_EQ(dated.frames.size(), 1u);

    Trace block = read_asc("date Mon Jan 3 11:00:00.000 am 2027\r\n"
                           "base hex  timestamps absolute\r\n"
                           "Begin Triggerblock Mon Jan 3 10:15:30.123 am 2027\r\n"
                           "   0.500000 1 123 Rx d 1 05\r\n"
                           "Begin Triggerblock Mon Jan 3 10:20:00.000 am 2027\r\n"
                           "   1.500000 1 123 Rx d 1 05\r\n");
    EXPECT_EQ(block.summary.start_unix_ns, at);

    // Without a date there is no start.
    EXPECT_EQ(read_asc("base hex timestamps absolute\r\n0.5 1 123 Rx d 0\r\n").summary.start_unix_ns, 0);

    TraceCollector c;
    AscReader r(c);
    r.begin_file();
    r.feed("date Mon Jan 3 10:15:30.123 am 2027\r\n1.000000 1 123 Rx d 0\r\n");
    r.end_file();
    r.begin_file(); // two seconds later: its times move on by two seconds
    r.feed("date Mon Jan 3 10:15:32.123 am 2027\r\n1.000000 1 124 Rx d 0\r\n");
    r.end_file();
    r.begin_file(); // one second earlier: a frame before the first file's start is left out
    r.feed("date Mon Jan 3 10:15:29.123 am 2027\r\n0.500000 1 125 Rx d 0\r\n1.500000 1 126 Rx d 0\r\n");
    r.end_file();
    Trace joined = c.finish(r.summary());
    EXPECT_EQ(joined.summary.start_unix_ns, at);
    ASSERT_EQ(joined.frames.size(), 3u);
    EXPECT_EQ(joined.summary.tick_hz, 4000u);
    // In time order: the third file's 1.5 s is 0.5 s, the second file's 1 s is 3 s.
    EXPECT_EQ(joined.frames[0].id, 0x126u);
    EXPECT_EQ(joined.frames[0].time, 2000u);
    EXPECT_EQ(joined.frames[1].id, 0x123u);
    EXPECT_EQ(joined.frames[1].time, 4000u);
    EXPECT_EQ(joined.frames[2].id, 0x124u);
    EXPECT_EQ(joined.frames[2].time, 12000u);
    ASSERT_EQ(joined.summary.skipped.size(), 1u);
    EXPECT_EQ(joined.summary.skipped[0].reason, "frames timed before the first file's start");
}

// Error frames as other tools write them (can-utils' log2asc the first form) reach a sink that takes
// them at their time and bus; one that has no place for them counts them by kind.
TEST(AscReader, ErrorFramesGoToTheSinkOrAreCountedByKind)
{
    const std::string text = "base hex timestamps absolute\r\n"
                             "1.000000 1 ErrorFrame\r\n"
                             "1.500000 1 123 Rx d 1 05\r\n"
                             "2.250000 3  ErrorFrame ECC: 10100010\r\n"
                             "3.000000 CANFD 2 Rx ErrorFrame 0 0 0 0 0 0\r\n";
    Trace counted = read_asc(text);
    EXPECT_EQ(counted.frames.size(), 1u);
    EXPECT_EQ(counted.summary.unreadable, 0u);
    ASSERT_EQ(counted.summary.skipped.size(), 1u);
    EXPECT_EQ(counted.summary.skipped[0].reason, "error frames");
    EXPECT_EQ(counted.summary.skipped[0].count, 3u);

    Trace kept = read_trace_bytes(asc_format(), text, trace_frame_limit, true);
    EXPECT_EQ(kept.frames.size(), 1u);
    ASSERT_EQ(kept.error_frames.size(), 3u);
    EXPECT_EQ(kept.summary.tick_hz, 4000u);
    const std::pair<std::uint64_t, std::uint8_t> want[] = {{4000, 0}, {9000, 2}, {12000, 1}}; // ticks
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept.error_frames[i].time, want[i].first);
        EXPECT_EQ(kept.error_frames[i].bus, want[i].second);
        EXPECT_EQ(kept.error_frames[i].error_class, CanErrBusError);
    }
    EXPECT_EQ(kept.summary.error_frames, 3u);
    EXPECT_TRUE(kept.summary.skipped.empty());
}

// Classic lines with a DLC of 9 to F, as other tools write them, carry 8 bytes.
TEST(AscReader, ClassicDlcAboveEightCarriesEightBytes)
{
    for (const char* line :
         {"1.000000 1 123 Rx d 9 01 02 03 04 05 06 07 08", "1.000000 1 123 Rx d F 01 02 03 04 05 06 07 08",
          "1.000000 1 123 Rx d f 01 02 03 04 05 06 07 08 00 00 00"}) {
        SCOPED_TRACE(line);
        Trace t = read_asc(std::string(line) + "\r\n");
        ASSERT_EQ(t.frames.size(), 1u);
        EXPECT_EQ(t.frames[0].length, 8u);
        EXPECT_EQ(payload(t.frames[0]), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(t.summary.unreadable, 0u);
    }
    Trace remote = read_asc("1.000000 1 7DF Rx r C\r\n");
    ASSERT_EQ(remote.frames.size(), 1u);
    EXPECT_EQ(remote.frames[0].length, 8u);
    EXPECT_EQ(read_asc("1.000000 1 123 Rx d 9 01 02 03\r\n").summary.unreadable, 1u); // bytes missing
}

// Files as other programs and editors leave them: CR-only line ends, a UTF-8 byte-order mark before the
// header. Either way the header's relative timestamps count, and every frame is read.
TEST(AscReader, LineEndsAndByteOrderMark)
{
    const std::string body[] = {"base hex timestamps relative", "0.500000 1 1 Rx d 0 ",
                                "0.500000 1 2 Rx d 1 AB"};
    for (const std::string& end : {std::string("\r"), std::string("\r\n"), std::string("\n")}) {
        for (const char* bom : {"", "\xEF\xBB\xBF"}) {
            std::string text = bom;
            for (const std::string& line : body)
                text += line + end;
            SCOPED_TRACE(::testing::PrintToString(text));
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                Trace t = read_asc_in_two(text, cut);
                ASSERT_EQ(t.frames.size(), 2u) << cut;
                EXPECT_EQ(t.frames[0].time, 2000u) << cut;
                EXPECT_EQ(t.frames[1].time, 4000u) << cut;
                EXPECT_EQ(t.frames[1].data[0], 0xAB) << cut;
                EXPECT_EQ(t.summary.unreadable, 0u) << cut;
                EXPECT_FALSE(t.summary.end_cut) << cut;
            }
        }
    }
}

// A last line without its line end is the torn end of a cut-short write: read only when every field is
// there with both digits of every byte; else left out and reported as a cut end, not as unreadable.
TEST(AscReader, UnterminatedLastLineIsReadStrictly)
{
    struct Case {
        const char* last;
        bool read; // else cut
    } cases[] = {
        {"1.250000 1 7 Tx d 2 42 9C", true},
        {"1.250000 1 7 Tx d 2 42 9", false}, // would read as 0x09
        {"1.250000 1 7 Tx d 2 42", false},
        {"1.250000 1 7 Tx d 0", true},
        {"1.250000 1 7DF Rx r 8", true},
        {"1.250000 1 7DF Rx r", false}, // the length may be what was cut off
        {"1.250000 CANFD 1 Rx 1A0 1 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 3000 0", true},
        {"1.250000 CANFD 1 Rx 1A0 1 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 30", false}, // not classic
        {"// NELVAR_LIN 1.250000 0 3c 27d3c 2 01 0", false},
        {"// NELVAR_CAPTURE 1 40", false}, // the count may be cut
        {"// NELVAR_STOP Host receive qu", false},
        {"// NELVAR_MARKER 1.250000 1", true},
        {"End TriggerBlock", true},
        {"1.25", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        Trace t = read_asc(std::string(export_example) + c.last);
        EXPECT_EQ(t.summary.end_cut, !c.read);
        EXPECT_EQ(t.summary.unreadable, 0u);
        EXPECT_FALSE(t.capture_line && t.dropped == 40);
        EXPECT_EQ(t.stop_reason, "");
        const bool frame = std::string_view(c.last).find(" Rx ") != std::string_view::npos ||
                           std::string_view(c.last).find(" Tx ") != std::string_view::npos;
        EXPECT_EQ(t.frames.size(), 2u + (c.read && frame ? 1 : 0));
        if (c.read && frame && std::string_view(c.last).find("CANFD") != std::string_view::npos) {
            EXPECT_TRUE(t.frames.back().flags & FD);
        }
    }
    // The same line with its line end is an ordinary unreadable line.
    Trace terminated = read_asc(std::string(export_example) + "1.250000 1 7 Tx d 2 42 9\r\n");
    EXPECT_EQ(terminated.frames.size(), 3u); // one hex digit is a byte in other tools' files
    EXPECT_FALSE(terminated.summary.end_cut);
}

TEST(AscReader, RateFollowsTheTimestampsResolution)
{
    struct Case {
        const char* text;
        std::uint32_t hz;
        std::uint64_t second_time;
    } cases[] = {
        {"0.000000 1 1 Rx d 0 \r\n0.000250 1 1 Rx d 0 \r\n", 4000, 1},
        {"0.000000 1 1 Rx d 0 \r\n0.000251 1 1 Rx d 0 \r\n", 1'000'000, 251},
        {"0.000000 1 1 Rx d 0 \r\n0.000000001 1 1 Rx d 0 \r\n", 1'000'000'000, 1},
        // A mark between two ticks needs the finer rate as well.
        {"0.000000 1 1 Rx d 0 \r\n// NELVAR_MARKER 0.000001 1\r\n0.000250 1 1 Rx d 0 \r\n", 1'000'000, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Trace t = read_asc(c.text);
        EXPECT_EQ(t.summary.tick_hz, c.hz);
        ASSERT_EQ(t.frames.size(), 2u);
        EXPECT_EQ(t.frames[1].time, c.second_time);
    }
}

TEST(AscReader, DecimalBaseAndRelativeTimestamps)
{
    Trace t = read_asc("base dec timestamps relative\n"
                       "0.250000 1 291 Rx d 2 10 255\n"
                       "0.250000 1 291x Rx d 0 \n"
                       "0.500000 Start of measurement\n"
                       "0.250000 1 291 Rx d 0 \n");
    ASSERT_EQ(t.frames.size(), 3u);
    EXPECT_EQ(t.frames[0].id, 291u);
    EXPECT_EQ(payload(t.frames[0]), (std::vector<std::uint8_t>{10, 255}));
    EXPECT_EQ(t.frames[1].flags, Extended);
    EXPECT_EQ(t.frames[0].time, 1000u);
    EXPECT_EQ(t.frames[1].time, 2000u);
    EXPECT_EQ(t.frames[2].time, 5000u);
}

TEST(AscReader, FramesOutOfOrderAreSortedByTime)
{
    Trace t = read_asc("0.500000 1 2 Rx d 0 \n0.250000 1 1 Rx d 0 \n1.000000 1 3 Rx d 0 \n"
                       "// NELVAR_MARKER 0.500000 1\n");
    ASSERT_EQ(t.frames.size(), 3u);
    EXPECT_EQ(t.frames[0].id, 1u);
    EXPECT_EQ(t.frames[1].id, 2u);
    EXPECT_EQ(t.frames[2].id, 3u);
    ASSERT_EQ(t.markers.size(), 1u);
    EXPECT_EQ(t.markers[0].frame, 1u);
}

TEST(AscReader, FrameLimitStopsReading)
{
    std::string text = "0.000000 1 1 Rx d 0 \n0.000250 1 2 Rx d 0 \n// NELVAR_MARKER 0.000250 1\n"
                       "0.000500 1 3 Rx d 0 \n// NELVAR_STOP late\n";
    Trace t = read_asc(text, 2);
    EXPECT_EQ(t.frames.size(), 2u);
    EXPECT_TRUE(t.summary.limit_reached);
    EXPECT_EQ(t.markers.size(), 1u);
    EXPECT_EQ(t.stop_reason, "");
    EXPECT_EQ(t.summary.unreadable, 0u);
}

TEST(AscReader, MarksWithoutAnyFrameAreNotLoaded)
{
    Trace t = read_asc(std::string(recording_header) + "// NELVAR_MARKER 1.000000 1\r\n");
    EXPECT_TRUE(t.frames.empty());
    EXPECT_TRUE(t.markers.empty());
    EXPECT_EQ(t.summary.unreadable, 1u);
}

TEST(AscReader, BlocksSplitAnywhereReadTheSame)
{
    std::string text = std::string(export_example) +
                       "0.500000 CANFD 2 Rx 1A0 EngineData 0 1 2 2 AA BB 130000 130 5000 1234 0 0 0 0\n"
                       "bad line\r\n"
                       "1.250000 1 7 Tx d 1 42"; // last line without a line end
    Trace whole = read_asc(text);
    ASSERT_EQ(whole.frames.size(), 4u);
    ASSERT_EQ(whole.summary.unreadable, 1u);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Trace t = read_asc_in_two(text, cut);
        ASSERT_EQ(t.frames.size(), whole.frames.size()) << cut;
        for (std::size_t i = 0; i < t.frames.size(); ++i)
            ASSERT_TRUE(same(t.frames[i], whole.frames[i])) << cut;
        ASSERT_EQ(t.summary.unreadable, whole.summary.unreadable) << cut;
        ASSERT_EQ(t.markers.size(), 1u);
    }
}

TEST(AscReader, OverlongUnfinishedLineIsSkippedNotKept)
{
    TraceCollector c;
    AscReader r(c);
    r.begin_file();
    std::string junk(40'000, 'z');
    r.feed(junk);
    r.feed(junk); // 80,000 bytes without a line end
    r.feed("\n0.000000 1 1 Rx d 0 \n");
    r.end_file();
    Trace t = c.finish(r.summary());
    EXPECT_EQ(t.frames.size(), 1u);
    EXPECT_EQ(t.summary.unreadable, 1u);
}

class AscTraceFiles : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("asc_reader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

TEST_F(AscTraceFiles, ChosenPartOpensTheWholeRecordingInPartOrder)
{
    write("run_0001.asc",
          std::string(recording_header) + "// NELVAR_CAPTURE 1 0\r\n0.000000 1 1 Rx d 0 \r\n");
    write("run_9999.asc",
          std::string(recording_header) + "// NELVAR_CAPTURE 1 0\r\n1.000000 1 2 Rx d 0 \r\n");
    write("run_10000.asc", std::string(recording_header) + "// NELVAR_CAPTURE 1 3\r\n2.000000 1 3 Rx d 0 \r\n"
                                                           "// NELVAR_STOP Recording flush failed\r\n");
    write("run_00002.asc", std::string(recording_header) + "9.000000 1 9 Rx d 0 \r\n"); // not a part name
    write("other_0002.asc", std::string(recording_header) + "9.000000 1 9 Rx d 0 \r\n");
    write("run_0005.asc", export_example); // an export given a part's name
    write("run.asc", std::string(recording_header) + "9.000000 1 9 Rx d 0 \r\n");

    Trace t = read_trace(dir / "run_9999.asc");
    ASSERT_EQ(t.files.size(), 3u);
    EXPECT_EQ(t.files[0].filename(), "run_0001.asc");
    EXPECT_EQ(t.files[2].filename(), "run_10000.asc");
    ASSERT_EQ(t.frames.size(), 3u);
    EXPECT_EQ(t.frames[0].id, 1u);
    EXPECT_EQ(t.frames[2].id, 3u);
    EXPECT_EQ(t.frames[2].time, 8000u);
    EXPECT_EQ(t.dropped, 3u);
    EXPECT_EQ(t.stop_reason, "Recording flush failed");

    // Parts 2 to 9998 are not there (and 5 is an export): listed, up to a limit.
    ASSERT_EQ(t.missing_parts.size(), max_missing_parts);
    EXPECT_EQ(t.missing_parts.front(), 2u);

    // The frame limit ends the reading inside the recording.
    Trace two = read_trace(dir / "run_0001.asc", 2);
    EXPECT_EQ(two.frames.size(), 2u);
    EXPECT_TRUE(two.summary.limit_reached);
    EXPECT_EQ(two.files.size(), 3u);
}

TEST(TraceParts, MissingPartNumbers)
{
    using Paths = std::vector<std::filesystem::path>;
    using Numbers = std::vector<std::uint32_t>;
    EXPECT_EQ(missing_parts(Paths{"r_0001.asc", "r_0002.asc", "r_0004.asc"}), Numbers{3});
    EXPECT_EQ(missing_parts(Paths{"r_0002.asc", "r_0003.asc"}), Numbers{1});
    EXPECT_EQ(missing_parts(Paths{"r_0001.asc", "r_0002.asc"}), Numbers{});
    EXPECT_EQ(missing_parts(Paths{"r_0003.asc"}), Numbers{}); // one file stands alone
}

TEST_F(AscTraceFiles, FilesThatAreNotRecordingPartsStandAlone)
{
    write("trace_0001.asc", export_example); // an export that happens to carry a part name
    write("trace_0002.asc", std::string(recording_header) + "5.000000 1 9 Rx d 0 \r\n");
    EXPECT_EQ(trace_files(dir / "trace_0001.asc"),
              std::vector<std::filesystem::path>{dir / "trace_0001.asc"});
    Trace t = read_trace(dir / "trace_0001.asc");
    EXPECT_EQ(t.frames.size(), 2u);
    EXPECT_EQ(trace_files(dir / "x.asc"), std::vector<std::filesystem::path>{dir / "x.asc"});
}

TEST_F(AscTraceFiles, RecordingsOfAFolderByTheirFirstPart)
{
    write("run_0003.asc", std::string(recording_header) + "1.000000 1 1 Rx d 0 \r\n");
    write("run_0002.asc", std::string(recording_header) + "0.000000 1 1 Rx d 0 \r\n");
    write("bench_0007.asc", std::string(recording_header) + "0.000000 1 1 Rx d 0 \r\n");
    write("export_0001.asc", export_example); // an export that carries a part name
    write("plain.asc", std::string(recording_header) + "0.000000 1 1 Rx d 0 \r\n");
    write("notes_0001.txt", "not a trace");
    std::filesystem::create_directories(dir / "sub_0001.asc");
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(recordings_in(dir), (Paths{dir / "bench_0007.asc", dir / "run_0002.asc"}));
    EXPECT_EQ(recordings_in(dir / "sub_0001.asc"), Paths{});
    EXPECT_EQ(recordings_in(dir / "gone"), Paths{});
}

TEST_F(AscTraceFiles, PartThatCannotBeOpenedFailsTheRecording)
{
    // Rather than a silent gap in the recording.
    write("run_0001.asc", std::string(recording_header) + "0.000000 1 1 Rx d 0 \r\n");
    std::error_code ec;
    std::filesystem::create_symlink(dir / "gone.asc", dir / "run_0002.asc", ec);
    if (ec)
        GTEST_SKIP() << "no symbolic links here";
    try {
        read_trace(dir / "run_0001.asc");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot open trace run_0002.asc (No such file or directory, error 2)");
    }
}

TEST_F(AscTraceFiles, MissingFileIsAnError)
{
    try {
        read_trace(dir / "absent.asc");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot open trace absent.asc (No such file or directory, error 2)");
    }
}

} // namespace
} // namespace tvr
