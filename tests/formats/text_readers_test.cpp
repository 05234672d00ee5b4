// The candump log and TRC readers as a whole: how interfaces become buses, where time zero lies,
// several files in a row, and what is counted by kind rather than as unreadable.
#include "core/formats/asc/asc_lines.h"
#include "core/formats/bus_names.h"
#include "core/formats/candump/candump_lines.h"
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/support/zone_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvr {
namespace {

std::vector<unsigned> buses(const Trace& t)
{
    std::vector<unsigned> out;
    for (const Frame& f : t.frames)
        out.push_back(f.bus);
    return out;
}

std::string skipped(const ReadSummary& s)
{
    std::string out;
    for (const SkippedKind& k : s.skipped)
        out += std::to_string(k.count) + " " + k.reason + ";";
    return out;
}

// Reads several files in a row through one reader, as the parts of a recording are read.
struct Files {
    TraceCollector collector;
    std::unique_ptr<TraceReader> reader;

    Files(const TraceFormat& f, const std::vector<std::string>& files) : reader(f.make_reader(collector))
    {
        for (const std::string& text : files) {
            reader->begin_file();
            reader->feed(text);
            reader->end_file();
        }
    }
    Trace trace() { return collector.finish(reader->summary()); }
    std::string_view name(unsigned bus) { return dynamic_cast<const BusNaming&>(*reader).bus_name(bus); }
};

// Channels 4, 7, 16 and 64 of other tools' traces are buses 3, 6, 15 and 63; a channel above 64 is
// left out and counted.
TEST(TextReaders, ChannelsUpTo64AreKept)
{
    testing::ZoneScope utc("UTC0");
    struct Case {
        const TraceFormat& format;
        std::string text;
        std::string skipped;
    };
    const Case cases[] = {
        {asc_format(),
         "base hex  timestamps absolute\n"
         "1.000000 4 123 Rx d 1 00\n"
         "1.100000 7 18FEF100x Tx d 2 00 01\n"
         "1.200000 CANFD 16 Rx 123 1 0 8 8 00 00 00 00 00 00 00 00 0 0 3000\n"
         "1.300000 64 7FF Rx d 0\n"
         "1.400000 64 ErrorFrame\n",
         ""},
        {candump_format(),
         "(1.000000) can3 123#00\n(1.100000) can6 18FEF100#0001\n(1.200000) can15 123##1\n"
         "(1.300000) can63 7FF#\n(1.400000) can63 20000080#0000000000000000\n",
         ""},
        {trc_format(),
         std::string(";$FILEVERSION=2.1\r\n;$STARTTIME=46013.5\r\n;$COLUMNS=N,O,T,B,I,d,R,L,D\r\n") +
             "      1      1000.000 DT 4      0123 Rx -  1    00\r\n"
             "      2      1100.000 DT 7  18FEF100 Tx -  2    00 01\r\n"
             "      3      1200.000 FB 16     0123 Rx -  0\r\n"
             "      4      1300.000 DT 64     07FF Rx -  0\r\n"
             "      5      1400.000 ER 64        - Rx -  5    00 00 00 00 00\r\n"
             "      6      1500.000 DT 65     07FF Rx -  0\r\n",
         "1 frames on channel 65;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.name));
        const Trace t = read_trace_bytes(c.format, c.text, trace_frame_limit, true);
        EXPECT_EQ(buses(t), (std::vector<unsigned>{3, 6, 15, 63}));
        EXPECT_EQ(t.error_frames.size() == 1 ? t.error_frames[0].bus : 0u, 63u);
        EXPECT_EQ(skipped(t.summary), c.skipped);
        EXPECT_EQ(t.summary.unreadable, 0u);
    }
}

TEST(CandumpReader, InterfacesTakeTheBusOfTheirNumberOrTheNextFreeOne)
{
    std::string text = "\xEF\xBB\xBF(100.5) can1 001#\n" // a byte order mark before the first line
                       "(100.6) bench 002#\n"
                       "(100.7) can0 003#\n"
                       "(100.8) can1 004#\n"
                       "(100.9) can63 005#\n"
                       "(100.9) vcan7 006#\n"
                       "(100.9) can064 007#\n"; // no bus 64: the next free one
    // Names without a number fill the free buses; the 64 buses taken, the rest are left out.
    auto unnumbered = [](int i) { return std::string("x") + char('a' + i % 26) + char('a' + i / 26); };
    for (int i = 0; i < 80; ++i)
        text += "(101.0) " + unnumbered(i) + " 008#\n";
    Files files(candump_format(), {text});
    const Trace t = files.trace();
    std::vector<unsigned> want = {1, 0, 2, 1, 63, 7, 3};
    for (unsigned b = 4; b < 63; ++b)
        if (b != 7)
            want.push_back(b);
    EXPECT_EQ(buses(t), want);
    EXPECT_EQ(files.name(0), "bench");
    EXPECT_EQ(files.name(2), "can0");
    EXPECT_EQ(files.name(3), "can064");
    EXPECT_EQ(files.name(63), "can63");
    EXPECT_EQ(files.name(4), unnumbered(0));
    // Sixteen names are counted each under their own; the rest together.
    const int bound = 64 - 6; // six buses went to the named interfaces
    std::string skips;
    for (int i = bound; i < bound + 16; ++i)
        skips += "1 frames on channel " + unnumbered(i) + ";";
    skips += std::to_string(80 - bound - 16) + " frames on other channels;";
    EXPECT_EQ(skipped(t.summary), skips);
    EXPECT_EQ(t.summary.unreadable, 0u);
}

TEST(CandumpReader, TimeCountsFromTheFirstFramesWholeSecondAcrossFiles)
{
    Files files(candump_format(), {"(1766400000.250000) can0 001#\n(1766399999.900000) can0 002#\n",
                                   "(1766400001.000000) can0 003#\n(1766400001.000001) can0 004#"});
    const Trace t = files.trace();
    EXPECT_EQ(t.summary.start_unix_ns, 1'766'400'000'000'000'000);
    EXPECT_EQ(t.summary.tick_hz, 1'000'000u);
    ASSERT_EQ(t.frames.size(), 3u); // the last line has no line end and is read all the same
    EXPECT_EQ(t.frames[0].time, 250'000u);
    EXPECT_EQ(t.frames[1].time, 1'000'000u);
    EXPECT_EQ(t.frames[2].time, 1'000'001u);
    EXPECT_EQ(skipped(t.summary), "1 frames timed before the first frame's second;");
}

// What a reader's trace gives a writer of another format, as a conversion hands it on.
std::string written_as(const TraceFormat& format, const Trace& t)
{
    MemoryOutput out;
    auto writer = format.make_writer(out, {t.summary.tick_hz, TraceRole::Export, t.summary.start_unix_ns});
    writer->begin();
    for (const Frame& f : t.frames)
        writer->frame(f);
    writer->finish();
    return out.bytes();
}

// An ASC date is the start candump, TRC and BLF write; times of 10^10 s and more keep all their
// digits through ASC and candump alike, and read back the same.
TEST(CandumpWriter, CarriesTheAscStartAndTimesOfEveryMagnitude)
{
    testing::ZoneScope utc("UTC0"); // the date is local time of day
    const Trace dated = read_trace_bytes(asc_format(), "date Mon Jan 3 10:15:30.123 am 2027\r\n"
                                                       "base hex  timestamps absolute\r\n"
                                                       "   0.500000 1 123 Rx d 1 05\r\n");
    EXPECT_EQ(written_as(candump_format(), dated), "(1798971330.623000) can0 123#05 R\n");
    const Trace from_trc = read_trace_bytes(trc_format(), written_as(trc_format(), dated));
    EXPECT_EQ(from_trc.summary.start_unix_ns, dated.summary.start_unix_ns);
    ASSERT_EQ(from_trc.frames.size(), 1u);
    EXPECT_EQ(from_trc.frames[0].time * (1'000'000'000 / from_trc.summary.tick_hz), 500'000'000u);

    const Trace far = read_trace_bytes(asc_format(), "base hex timestamps absolute\r\n"
                                                     "17999999999.999999 1 123 Rx d 1 05\r\n");
    EXPECT_EQ(written_as(asc_format(), far).substr(asc_export_header.size()),
              "17999999999.999999 1 123 Rx d 1 05\r\n");
    const std::string line = written_as(candump_format(), far);
    EXPECT_EQ(line, "(17999999999.999999) can0 123#05 R\n");
    const Trace back = read_trace_bytes(candump_format(), line);
    ASSERT_EQ(back.frames.size(), 1u);
    EXPECT_EQ(written_as(candump_format(), back), line);
    // Seconds whose nanoseconds do not fit in 64 bits are no time this program can hold; the last one
    // that does is written back as it was read.
    EXPECT_EQ(read_trace_bytes(candump_format(), "(18446744073.709552) can0 123#05\n").summary.unreadable,
              1u);
    char last[candump_max_line];
    Frame f{};
    EXPECT_EQ(std::string(last, put_candump_line(last, UINT64_MAX, "can0", f)),
              "(18446744073.709551) can0 000#\n");
}

// A trace whose files said no direction is written without one; a trace that says them (an ASC file,
// a candump -x log) is written with one on every line. A classic DLC above 8 goes from ASC to candump
// and back.
TEST(CandumpWriter, DirectionsOnlyWhereTheTraceHasThem)
{
    const std::string plain = "(1766400000.100000) can0 123#0102\n"
                              "(1766400000.200000) can0 124#03 T\n";
    const Trace undirected = read_trace_bytes(candump_format(), plain);
    EXPECT_TRUE(undirected.summary.directions_unknown);
    MemoryOutput out;
    auto writer = candump_format().make_writer(
        out, {undirected.summary.tick_hz, TraceRole::Export, undirected.summary.start_unix_ns, false});
    writer->begin();
    for (const Frame& f : undirected.frames)
        writer->frame(f);
    writer->finish();
    EXPECT_EQ(out.bytes(), plain);

    const std::string directed = "(1766400000.100000) can0 123#0102 R\n(1766400000.200000) can0 124#03 T\n";
    const Trace both = read_trace_bytes(candump_format(), directed);
    EXPECT_FALSE(both.summary.directions_unknown);
    EXPECT_EQ(written_as(candump_format(), both), directed);
    // TRC 1.0 lines have no direction, 1.1 lines have.
    EXPECT_TRUE(read_trace_bytes(trc_format(), "1)      1841      0001  8  00 00 00 00 00 00 00 00\r\n")
                    .summary.directions_unknown);
    EXPECT_FALSE(read_trace_bytes(trc_format(), ";$FILEVERSION=1.1\r\n"
                                                "     1)      1059.9  Rx         0300  1  00\r\n")
                     .summary.directions_unknown);

    const Trace asc = read_trace_bytes(asc_format(), "base hex timestamps absolute\r\n"
                                                     "0.500000 1 123 Rx d 9 11 22 33 44 55 66 77 88\r\n"
                                                     "0.600000 1 7DF Tx r F\r\n");
    ASSERT_EQ(asc.frames.size(), 2u);
    EXPECT_EQ(asc.frames[0].dlc, 9u);
    EXPECT_EQ(asc.frames[1].length, 8u);
    EXPECT_EQ(asc.frames[1].dlc, 15u);
    const std::string log = written_as(candump_format(), asc);
    EXPECT_EQ(log,
              "(0000000000.500000) can0 123#1122334455667788_9 R\n(0000000000.600000) can0 7DF#R8_F T\n");
    EXPECT_EQ(
        written_as(asc_format(), read_trace_bytes(candump_format(), log)).substr(asc_export_header.size()),
        "0.500000 1 123 Rx d 9 11 22 33 44 55 66 77 88\r\n0.600000 1 7DF Tx r F\r\n");
}

const char* const trc_head = ";$FILEVERSION=2.1\r\n"
                             ";$STARTTIME=46013.5\r\n"
                             ";$COLUMNS=N,O,T,B,I,d,R,L,D\r\n"
                             ";   Bus  Name\r\n"
                             ";   1    Powertrain\r\n"
                             ";   2    Chassis\r\n"
                             ";---\r\n";

TEST(TrcReader, PartsKeepOneTimeLineAndCommentsCarryTheFacts)
{
    testing::ZoneScope utc("UTC0"); // the start is local time of day
    const std::string first = std::string("\xEF\xBB\xBF") + trc_head +
                              "; NELVAR_CAPTURE 1 7\r\n"
                              "      1         1.000 DT 1      0300 Rx -  0\r\n"
                              "      2         2.000 XY 1      0300 Rx -  0\r\n"
                              "      3         3.000 EV 1  Engine start\r\n";
    // The second part starts one second later; its offsets count from its own start.
    std::string second = trc_head;
    second.replace(second.find("46013.5"), 7, "46013.5000115741");
    second += "      1         0.500 DT 2      0301 Rx -  0\r\n"
              "; NELVAR_STOP Host receive queue full; capture stopped\r\n"
              ";$STARTTIME=not a number\r\n";
    Files files(trc_format(), {first, second});
    const Trace t = files.trace();
    ASSERT_EQ(t.frames.size(), 2u);
    const std::uint64_t ns_per_tick = 1'000'000'000 / t.summary.tick_hz;
    EXPECT_EQ(t.frames[0].time * ns_per_tick, 1'000'000u);
    // 46013.5000115741 days lies 1.0000022 s after 46013.5; the frame 0.5 ms after that.
    EXPECT_EQ(t.frames[1].time * ns_per_tick, 1'000'002'240u + 500'000u);
    EXPECT_EQ(buses(t), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(files.name(0), "Powertrain");
    EXPECT_EQ(files.name(1), "Chassis");
    EXPECT_TRUE(t.capture_line);
    EXPECT_EQ(t.dropped, 7u);
    EXPECT_EQ(t.stop_reason, "Host receive queue full; capture stopped");
    EXPECT_EQ(skipped(t.summary), "1 lines of type XY;1 event lines;");
    EXPECT_EQ(t.summary.unreadable, 1u); // the start time that is no number
    EXPECT_EQ(t.summary.start_unix_ns, (46013ll - 25569) * 86'400'000'000'000 + 43'200'000'000'000);
}

// Every text format reads its lines whichever line end the file uses (LF, CR LF, or a lone CR
// throughout), wherever the blocks it is fed are cut.
TEST(TextReaders, EveryLineEndReadsTheSameWhereverTheBlocksAreCut)
{
    testing::ZoneScope utc("UTC0");
    struct Case {
        const TraceFormat& format;
        std::vector<std::string> lines;
    } cases[] = {
        {candump_format(), {"(100.000000) can0 123#11", "(100.500000) can1 456#2233"}},
        {trc_format(),
         {";$FILEVERSION=2.1", ";$STARTTIME=46013.5", ";$COLUMNS=N,O,T,B,I,d,R,L,D", ";---",
          "      1         1.000 DT 1      0123 Rx -  1  11",
          "      2       501.000 DT 2      0456 Rx -  2  22 33"}},
        {asc_format(),
         {"base hex timestamps absolute", "0.000000 1 123 Rx d 1 11", "0.500000 2 456 Rx d 2 22 33"}},
    };
    for (const Case& c : cases) {
        for (const char* end : {"\n", "\r\n", "\r"}) {
            std::string text;
            for (const std::string& line : c.lines)
                text += line + end;
            SCOPED_TRACE(::testing::PrintToString(text));
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                TraceCollector collector;
                auto reader = c.format.make_reader(collector);
                reader->begin_file();
                reader->feed(std::string_view(text).substr(0, cut));
                reader->feed(std::string_view(text).substr(cut));
                reader->end_file();
                const Trace t = collector.finish(reader->summary());
                ASSERT_EQ(t.frames.size(), 2u) << cut;
                EXPECT_EQ(buses(t), (std::vector<unsigned>{0, 1})) << cut;
                EXPECT_EQ(t.frames[0].id, 0x123u) << cut;
                EXPECT_EQ(t.frames[1].data[1], 0x33) << cut;
                EXPECT_EQ(t.summary.unreadable, 0u) << cut;
            }
        }
    }
}

// A line longer than the readers' bound is unreadable wherever it lies: alone in one block or across
// the blocks it is fed in.
TEST(TextReaders, OverlongLineIsUnreadableWhereverTheBlocksAreCut)
{
    const std::string head = "base hex timestamps absolute\r\n0.000000 1 123 Rx d 1 11\r\n";
    const std::string overlong = "0.100000 1 124 Rx d 1 22 " + std::string(70 * 1024, 'x') + "\r\n";
    const std::string text = head + overlong + "0.200000 1 125 Rx d 1 33\r\n";
    for (std::size_t cut :
         {std::size_t{0}, head.size(), head.size() + 1000, head.size() + overlong.size(), text.size()}) {
        TraceCollector collector;
        auto reader = asc_format().make_reader(collector);
        reader->begin_file();
        reader->feed(std::string_view(text).substr(0, cut));
        reader->feed(std::string_view(text).substr(cut));
        reader->end_file();
        const Trace t = collector.finish(reader->summary());
        SCOPED_TRACE(cut);
        ASSERT_EQ(t.frames.size(), 2u);
        EXPECT_EQ(t.frames[1].id, 0x125u);
        EXPECT_EQ(t.summary.unreadable, 1u);
    }
}

// A start after 2262 does not fit 64-bit nanoseconds: it is unreadable, never a wrong absolute time.
TEST(TrcReader, StartTimePast2262IsUnreadableNotWrapped)
{
    testing::ZoneScope utc("UTC0");
    for (const char* days : {"150000.5", "2958465.0"}) { // 2310, 9999
        std::string text = trc_head;
        text.replace(text.find("46013.5"), 7, days);
        text += "      1         1.000 DT 1      0300 Rx -  0\r\n";
        Files files(trc_format(), {text});
        const Trace t = files.trace();
        SCOPED_TRACE(days);
        EXPECT_EQ(t.summary.start_unix_ns, 0);
        EXPECT_EQ(t.summary.unreadable, 1u);
        EXPECT_EQ(t.frames.size(), 1u);
    }
}

} // namespace
} // namespace tvr
