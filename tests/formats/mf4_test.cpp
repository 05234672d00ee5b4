// MF4: the two files of a commercial logger read as their first records decode by hand, files written
// here read back as written, and a killed recording reads up to its last whole block.
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/formats/mf4_build.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tvr {
namespace {

std::string fixture(const char* name)
{
    std::ifstream in(std::string(TVR_FORMATS_DATA) + "/mf4/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string hex(const Frame& f)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < f.length; ++i) {
        out += i ? " " : "";
        out += digits[f.data[i] >> 4];
        out += digits[f.data[i] & 15];
    }
    return out;
}

constexpr std::uint64_t ns_per_s = 1'000'000'000;

// Decoded by hand from the bytes: the HD block at 0x40 gives the start 1607975914 s (2020-12-14
// 19:58:34 UTC, time offsets valid, zone 0); the unsorted data group's empty DT block at 0x1D20 is
// followed by records of 1 + 22 bytes (id 1: float64 time in ns, ID in bits 3.. of byte 8, DLC in
// the high nibble of byte 13, DataLength in bits 1.. of byte 12, a VLSD offset at byte 14) and of
// id 2 (u32 length and the payload). The first record: time 65785326500000 ns, id 0x7BB, bus
// channel 1, 8 bytes at VLSD offset 0: 10 26 62 01 00 7E 50 07.
TEST(Mf4Real, UnfinalizedFileReadsToTheEnd)
{
    Trace t = read_trace_bytes(mf4_format(), fixture("logger_unfinalized_00000170.MF4"), 10'000);
    ASSERT_EQ(t.frames.size(), 2010u);
    EXPECT_EQ(t.summary.start_unix_ns, 1'607'975'914'000'000'000);
    EXPECT_EQ(t.summary.tick_hz, 1'000'000u); // whole microseconds
    const Frame& first = t.frames.front();
    EXPECT_EQ(first.id, 0x7BBu);
    EXPECT_EQ(first.bus, 0);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(hex(first), "10 26 62 01 00 7E 50 07");
    // 2020-12-15 14:14:59.326500 UTC and the last at 14:19:58.342800 UTC.
    const std::uint64_t tick_ns = ns_per_s / t.summary.tick_hz;
    EXPECT_EQ(t.summary.start_unix_ns + static_cast<std::int64_t>(first.time * tick_ns),
              1'608'041'699'326'500'000);
    EXPECT_EQ(t.summary.start_unix_ns + static_cast<std::int64_t>(t.frames.back().time * tick_ns),
              1'608'041'998'342'800'000);
    // The second record's payload, at VLSD offset 12: a consecutive frame of the same message.
    EXPECT_EQ(t.frames[1].id, 0x7BBu);
    EXPECT_EQ(hex(t.frames[1]), "21 C8 FF 81 5E 65 03 EF");
    std::size_t ecu = 0;
    for (const Frame& f : t.frames) {
        EXPECT_TRUE(f.id == 0x7BB || f.id == 0x7EC);
        ecu += f.id == 0x7EC;
    }
    EXPECT_GT(ecu, 0u);
    EXPECT_TRUE(t.summary.in_time_order);
    EXPECT_EQ(t.summary.unreadable, 0u);

    // Byte by byte, the empty last block is told from its data the same way.
    TraceCollector sink(10'000);
    auto reader = mf4_format().make_reader(sink);
    reader->begin_file();
    const std::string bytes = fixture("logger_unfinalized_00000170.MF4");
    for (char c : bytes)
        reader->feed(std::string_view(&c, 1));
    reader->end_file();
    Trace fed = sink.finish(reader->summary());
    ASSERT_EQ(fed.frames.size(), t.frames.size());
    EXPECT_EQ(fed.frames.back().time, t.frames.back().time);
    EXPECT_EQ(hex(fed.frames.back()), hex(t.frames.back()));
}

// The finalized file is sorted: its CAN data frame group's DT block at 0x3990 holds records of 22
// bytes whose payloads lie in the SD block at 0x211D8, after them. By hand: byte 8 holds IDE in bit
// 0, the bus channel in bits 1-2 and the ID from bit 3. The first three records: id 0x009 on channel
// 2 with 9B E4 CF C0 00 FE AF 7F at 2345.72115 s, id 0x009 on channel 2 with 9D EC AF 40 01 FE 8F 7F
// at 2345.7311 s, id 0x17F00010 (extended) on channel 1 with 20 10 00 00 00 00 00 00 at 2345.73615 s.
TEST(Mf4Real, FinalizedFileWithPayloadsAfterTheRecords)
{
    Trace t = read_trace_bytes(mf4_format(), fixture("logger_finalized_00000005.MF4"), 10'000);
    ASSERT_EQ(t.frames.size(), 5477u);
    EXPECT_EQ(t.summary.start_unix_ns, 1'627'274'454'000'000'000);
    const std::uint64_t tick_ns = ns_per_s / t.summary.tick_hz;
    struct Expected {
        std::uint32_t id;
        std::uint8_t bus;
        std::uint16_t flags;
        const char* data;
        std::uint64_t ns;
    };
    const Expected expected[] = {
        {0x009, 1, 0, "9B E4 CF C0 00 FE AF 7F", 2'345'721'150'000},
        {0x009, 1, 0, "9D EC AF 40 01 FE 8F 7F", 2'345'731'100'000},
        {0x17F00010, 0, Extended, "20 10 00 00 00 00 00 00", 2'345'736'150'000},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.frames[i].id, expected[i].id);
        EXPECT_EQ(t.frames[i].bus, expected[i].bus);
        EXPECT_EQ(t.frames[i].flags, expected[i].flags);
        EXPECT_EQ(hex(t.frames[i]), expected[i].data);
        EXPECT_EQ(t.frames[i].time * tick_ns, expected[i].ns);
    }
    EXPECT_EQ(t.summary.unreadable, 0u);
    EXPECT_FALSE(t.summary.end_cut);
}

using mf4::test::hand_record;
using mf4::test::HandFile;
using mf4::test::HandGroup;
using mf4::test::HandRecord;

std::vector<std::uint8_t> bytes_from(std::uint8_t first, unsigned n)
{
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

// Two groups in one unsorted data group, the second's records written after all of the first's
// though earlier in time: frames come out in time order, each group's layout read its own way
// (bus channel 2 and 3 from zero-width virtual channels, DataLength from a value table over the DLC
// of an FD group, the extended flag in the ID's bit 31).
TEST(Mf4Hand, UnsortedGroupsMergeIntoTimeOrder)
{
    HandFile file;
    HandGroup classic;
    HandGroup fd;
    fd.record_id = 2;
    fd.size = mf4::test::hand_size_64;
    fd.bus_channel = 3;
    fd.length_table = true;
    const std::uint64_t dg = file.data_group(1, {classic, fd});
    std::string records;
    for (int i = 0; i < 5; ++i)
        records += hand_record(
            {1, 0.010 * (i + 1), 0x100u + static_cast<std::uint32_t>(i), 8, false, bytes_from(0x10, 8)}, 1,
            classic.size);
    for (int i = 0; i < 2; ++i)
        records += hand_record({2, 0.015 + 0.010 * i, 0x80000000u | 0x1ABCDE, 13, true, bytes_from(0x40, 64)},
                               1, fd.size);
    file.blocks().set_link(dg, 2, file.dt(records));
    Trace t = read_trace_bytes(mf4_format(), file.bytes());
    ASSERT_EQ(t.frames.size(), 7u);
    const std::uint32_t order[] = {0x100, 0x1ABCDE, 0x101, 0x1ABCDE, 0x102, 0x103, 0x104};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(t.frames[i].id, order[i]) << i;
    EXPECT_TRUE(t.summary.in_time_order);
    EXPECT_EQ(t.frames[0].bus, 1);
    EXPECT_EQ(t.frames[0].length, 8);
    const Frame& f = t.frames[1];
    EXPECT_EQ(f.bus, 2);
    EXPECT_EQ(f.flags, Extended | FD);
    EXPECT_EQ(f.length, 32); // DLC 13
    EXPECT_EQ(f.data[31], 0x40 + 31);
    EXPECT_EQ(t.summary.unreadable, 0u);
}

// One sorted group whose records lie in transposed DZ blocks listed by two DL blocks under an HL
// block, a record split across two blocks, and payloads in an SD block written before the records.
TEST(Mf4Hand, TransposedBlocksInListsAndPayloadsInSignalData)
{
    HandFile file;
    std::string sd;
    std::vector<std::uint64_t> offsets;
    for (unsigned i = 0; i < 6; ++i) {
        offsets.push_back(sd.size());
        const unsigned n = i % 3 + 1;
        std::string entry(4 + n, '\0');
        mf4::put_u(reinterpret_cast<std::uint8_t*>(entry.data()), n, 4);
        for (unsigned k = 0; k < n; ++k)
            entry[4 + k] = static_cast<char>(0xA0 + i);
        sd += entry;
    }
    const std::uint64_t sd_block = file.dt(sd, "SD");
    HandGroup g;
    g.payload = sd_block;
    const std::uint64_t dg = file.data_group(0, {g});
    std::string records;
    for (unsigned i = 0; i < 6; ++i) {
        HandRecord r{1, 1.0 + i, 0x200 + i, static_cast<std::uint8_t>(i % 3 + 1), false, {}};
        std::string rec = hand_record(r, 0, g.size);
        mf4::put_u(reinterpret_cast<std::uint8_t*>(rec.data()) + 13, offsets[i], 8);
        records += rec;
    }
    // Blocks of 2.5, 2.5 and 1 records: the third record spans the first two blocks.
    const std::size_t cut1 = g.size * 5 / 2, cut2 = g.size * 5;
    const std::string parts[] = {records.substr(0, cut1), records.substr(cut1, cut2 - cut1),
                                 records.substr(cut2)};
    const std::uint64_t dz0 = file.dz(parts[0], g.size);
    const std::uint64_t dz1 = file.dz(parts[1], g.size);
    const std::uint64_t dz2 = file.dz(parts[2], g.size);
    const std::uint64_t second = file.dl({dz2}, {parts[2].size()});
    const std::uint64_t first = file.dl({dz0, dz1}, {parts[0].size(), parts[1].size()});
    file.blocks().set_link(first, 0, second);
    file.blocks().set_link(dg, 2, file.hl(first));
    Trace t = read_trace_bytes(mf4_format(), file.bytes());
    ASSERT_EQ(t.frames.size(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.frames[i].id, 0x200 + i);
        EXPECT_EQ(t.frames[i].length, i % 3 + 1);
        EXPECT_EQ(t.frames[i].data[0], 0xA0 + i);
        EXPECT_EQ(t.frames[i].time, (1 + i) * t.summary.tick_hz);
    }
    EXPECT_EQ(t.summary.unreadable, 0u);
}

// The start time: UTC whatever the zone and daylight-saving offsets say.
TEST(Mf4Hand, StartTimeIsUtcWithOffsetsAside)
{
    for (std::int16_t zone : {0, 60, -300}) {
        HandFile file(1'700'000'000'123'000'000, 2, zone, 60);
        const std::uint64_t dg = file.data_group(0, {HandGroup{}});
        file.blocks().set_link(
            dg, 2, file.dt(hand_record({1, 0.5, 0x10, 1, false, {7}}, 0, mf4::test::hand_size_8)));
        Trace t = read_trace_bytes(mf4_format(), file.bytes());
        ASSERT_EQ(t.frames.size(), 1u);
        EXPECT_EQ(t.summary.start_unix_ns, 1'700'000'000'123'000'000);
    }
}

// What is not MDF 4 reads as nothing at all (which the callers refuse), never as an empty trace;
// MDF 3 is named.
TEST(Mf4Hand, WhatIsNotMdf4IsNoTrace)
{
    const std::string not_mdf[] = {
        std::string("\x8a\x1f\x03MFC encrypted") + std::string(200, 'x'),
        "",
        "MDF     4.1",
    };
    for (const std::string& bytes : not_mdf)
        EXPECT_EQ(trace_evidence(read_trace_bytes(mf4_format(), bytes).summary), 0u) << bytes;
    MemoryOutput out;
    auto writer = mf4_format().make_writer(out, {4000, TraceRole::Export, 0});
    writer->begin();
    writer->finish();
    EXPECT_EQ(trace_evidence(read_trace_bytes(mf4_format(), out.bytes()).summary), 1u); // empty, but MF4
    HandFile mdf3(1, 2, 0, 0, "3.30    ");
    try {
        read_trace_bytes(mf4_format(), mdf3.bytes());
        ADD_FAILURE() << "MDF 3 read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("only MDF 4"), std::string::npos) << e.what();
    }
}

// Groups of kinds this program has no frame for, a frame on a fourth channel and an event that is no
// mark are counted by kind; a DBC attached to the file is handed on.
// A collector that also keeps what the trace has no place for.
struct KeepingSink : TraceSink {
    TraceCollector collector;
    std::string name, contents;
    std::vector<std::string> notes;
    bool frame(const Frame& f) override { return collector.frame(f); }
    void marker(const MarkerEvent& e) override { collector.marker(e); }
    void capture(bool integrity, std::uint32_t dropped) override { collector.capture(integrity, dropped); }
    void stop(std::string_view reason) override { collector.stop(reason); }
    void note(std::string_view text) override { notes.emplace_back(text); }
    Trace finish(const ReadSummary& s) { return collector.finish(s); }
    void attachment(std::string_view n, std::string_view c) override
    {
        name = n;
        contents = c;
    }
};

TEST(Mf4Hand, LeftOutKindsAreCountedAndTheAttachedDatabaseOffered)
{
    HandFile file;
    HandGroup overload;
    overload.name = "CAN_OverloadFrame";
    HandGroup fourth;
    fourth.record_id = 2;
    fourth.bus_channel = 65;
    HandGroup normal;
    normal.record_id = 3;
    HandGroup last;
    last.record_id = 4;
    last.bus_channel = 64;
    const std::uint64_t dg = file.data_group(1, {overload, fourth, normal, last});
    std::string records;
    records += hand_record({1, 0.1, 0, 0, false, {}}, 1, overload.size);
    records += hand_record({2, 0.2, 0x10, 1, false, {1}}, 1, fourth.size);
    records += hand_record({2, 0.3, 0x10, 1, false, {1}}, 1, fourth.size);
    records += hand_record({3, 0.4, 0x11, 1, false, {2}}, 1, normal.size);
    records += hand_record({4, 0.5, 0x12, 1, false, {3}}, 1, last.size);
    file.blocks().set_link(dg, 2, file.dt(records));
    file.attachment("C:\\logs\\j1939.DBC", "VERSION \"\"\n");
    KeepingSink sink;
    auto reader = mf4_format().make_reader(sink);
    reader->begin_file();
    reader->feed(file.bytes());
    reader->end_file();
    Trace t = sink.finish(reader->summary());
    ASSERT_EQ(t.frames.size(), 2u);
    EXPECT_EQ(t.frames[0].bus, 1u);
    EXPECT_EQ(t.frames[1].bus, 63u); // channel 64
    ASSERT_EQ(t.summary.skipped.size(), 2u);
    EXPECT_EQ(t.summary.skipped[0].reason, "CAN_OverloadFrame records");
    EXPECT_EQ(t.summary.skipped[1].reason, "frames on channel 65");
    EXPECT_EQ(t.summary.skipped[1].count, 2u);
    EXPECT_EQ(sink.name, "j1939.DBC");
    EXPECT_EQ(sink.contents, "VERSION \"\"\n");
}

// Everything written here comes back, also fed a few bytes at a time.
TEST(Mf4Written, ReadsBackFedInAnyPieces)
{
    MemoryOutput out;
    auto writer = mf4_format().make_writer(out, {1'000'000, TraceRole::Export, 1'766'397'600'250'000'000});
    writer->begin();
    std::vector<Frame> frames;
    for (unsigned i = 0; i < 300; ++i) {
        Frame f{};
        f.id = 0x100 + i % 7;
        f.bus = static_cast<std::uint8_t>(i % 3);
        f.length = static_cast<std::uint8_t>(1 + i % 8);
        f.time = 1000 * i;
        f.data[0] = static_cast<std::uint8_t>(i);
        frames.push_back(f);
        writer->frame(f);
        if (i % 50 == 49)
            writer->flush(); // a block of its own: six, so that the workers inflate some
    }
    writer->note("a <note> & more");
    writer->finish();
    for (std::size_t piece : {1u, 7u, 4096u}) {
        SCOPED_TRACE(piece);
        TraceCollector sink;
        auto reader = mf4_format().make_reader(sink);
        reader->begin_file();
        for (std::size_t at = 0; at < out.bytes().size(); at += piece)
            reader->feed(std::string_view(out.bytes()).substr(at, piece));
        reader->end_file();
        Trace t = sink.finish(reader->summary());
        ASSERT_EQ(t.frames.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(t.frames[i].id, frames[i].id);
            EXPECT_EQ(t.frames[i].time * (ns_per_s / t.summary.tick_hz), frames[i].time * 1000);
            EXPECT_EQ(t.frames[i].data[0], frames[i].data[0]);
        }
        EXPECT_EQ(t.summary.unreadable, 0u);
    }
}

// A recording killed after some blocks went out: every whole block reads, the cut one is reported,
// and the file names itself a recording part in its first bytes.
TEST(Mf4Written, KilledRecordingReadsUpToItsLastWholeBlock)
{
    MemoryOutput out;
    auto writer = mf4_format().make_writer(out, {4000, TraceRole::Recording, 0});
    writer->begin();
    EXPECT_TRUE(mf4_format().recording_part(out.bytes().substr(0, recording_head_bytes)));
    Frame f{};
    f.length = 8;
    for (unsigned block = 0; block < 3; ++block) {
        for (unsigned i = 0; i < 100; ++i) {
            f.time = block * 100 + i;
            writer->frame(f);
        }
        writer->flush();
        if (block == 0)
            writer->note("after the first block");
    }
    EXPECT_EQ(writer->written_frames(), 300u);
    const std::string killed = out.bytes(); // no finish(): the process died here
    Trace whole = read_trace_bytes(mf4_format(), killed);
    EXPECT_EQ(whole.frames.size(), 300u);
    EXPECT_FALSE(whole.summary.end_cut);
    Trace cut = read_trace_bytes(mf4_format(), killed.substr(0, killed.size() - 20));
    EXPECT_EQ(cut.frames.size(), 200u);
    EXPECT_TRUE(cut.summary.end_cut);

    KeepingSink sink;
    auto reader = mf4_format().make_reader(sink);
    reader->begin_file();
    reader->feed(killed);
    reader->end_file();
    EXPECT_EQ(sink.notes, std::vector<std::string>{"after the first block"});
    MemoryOutput exported;
    auto other = mf4_format().make_writer(exported, {4000, TraceRole::Export, 0});
    other->begin();
    other->finish();
    EXPECT_FALSE(mf4_format().recording_part(exported.bytes()));
    EXPECT_EQ(exported.bytes().substr(0, 8), "MDF     ");
    EXPECT_EQ(killed.substr(0, 8), "UnFinMF ");
}

} // namespace
} // namespace tvr
