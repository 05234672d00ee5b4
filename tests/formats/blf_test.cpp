// BLF written by this program reads back as it was written, and the file stays readable when the
// process dies mid-recording.
#include "core/formats/blf/blf_layout.h"
#include "core/formats/blf/blf_objects.h"
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/support/zone_scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tvr {
namespace {

// 2025-12-22 10:00:00.250 UTC, a Monday.
constexpr std::int64_t start_ns = 1'766'397'600'250'000'000;

Frame can(std::uint32_t id, std::uint8_t bus, std::uint16_t flags, std::uint8_t length, std::uint64_t time)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.flags = flags;
    f.length = length;
    f.time = time;
    for (std::uint8_t i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    if (flags & RTR)
        std::fill(std::begin(f.data), std::end(f.data), std::uint8_t{0});
    f.tx = (flags & Tx) != 0;
    return f;
}

Frame lin(std::uint32_t id, std::uint8_t bus, std::uint8_t checksum_type, std::uint8_t errors,
          std::uint64_t time)
{
    Frame f = can(id, bus, LIN, 4, time);
    f.checksum = 0x5A;
    f.checksum_type = checksum_type;
    f.errors = errors;
    return f;
}

// Every kind of frame the writer knows, at 4000 ticks per second.
std::vector<Frame> sample_frames()
{
    return {
        can(0x123, 0, 0, 8, 0),
        can(0x18FEF100, 1, Extended | Tx, 3, 1),
        can(0x7DF, 2, RTR, 8, 4000),
        can(0x1A0, 0, FD | BRS, 64, 4001),
        can(0x1A1, 1, FD | ESI | Extended, 12, 4002),
        can(0x1A2, 2, FD, 0, 4003),
        lin(0x3C, 0, 1, 0, 8000),
        lin(0x10, 1, 2, LinChecksum, 8001),
    };
}

std::string write_blf(const std::vector<Frame>& frames, TraceRole role, std::int64_t start = start_ns)
{
    MemoryOutput out;
    auto writer = blf_format().make_writer(out, {4000, role, start});
    writer->begin();
    writer->capture(true, 7);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        writer->frame(frames[i]);
        if (i == 2)
            writer->marker({0, frames[i].time, 2});
    }
    writer->stop("Host receive queue full; capture stopped");
    writer->note("free text");
    writer->finish();
    return out.bytes();
}

void expect_same_frame(const Frame& got, const Frame& want, std::size_t i)
{
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.bus, want.bus);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.is_tx(), want.is_tx());
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(std::string(got.data, got.data + got.length), std::string(want.data, want.data + want.length));
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.checksum, want.checksum);
    EXPECT_EQ(got.checksum_type, want.checksum_type);
    EXPECT_EQ(got.errors, want.errors);
}

TEST(Blf, EveryFrameKindMarkAndCaptureFactReadsBackAsWritten)
{
    const std::vector<Frame> frames = sample_frames();
    for (TraceRole role : {TraceRole::Export, TraceRole::Recording}) {
        Trace trace = read_trace_bytes(blf_format(), write_blf(frames, role));
        ASSERT_EQ(trace.frames.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            expect_same_frame(trace.frames[i], frames[i], i);
        EXPECT_EQ(trace.frames[6].pid, 0x3C); // derived from the id: parity bits 0 and 0
        ASSERT_EQ(trace.markers.size(), 1u);
        EXPECT_EQ(trace.markers[0].number, 2u);
        EXPECT_EQ(trace.markers[0].frame, 2u);
        EXPECT_EQ(trace.frames[2].marker_bits, 2);
        EXPECT_TRUE(trace.capture_line);
        EXPECT_TRUE(trace.integrity);
        EXPECT_EQ(trace.dropped, 7u);
        EXPECT_EQ(trace.stop_reason, "Host receive queue full; capture stopped");
        EXPECT_EQ(trace.summary.tick_hz, 4000u);
        EXPECT_EQ(trace.summary.start_unix_ns, start_ns);
        EXPECT_TRUE(trace.summary.skipped.empty());
        EXPECT_EQ(trace.summary.unreadable, 0u);
        EXPECT_FALSE(trace.summary.end_cut);
    }
}

// The committed fixture is this writer's output for the sample: the bytes a change to the writer must
// keep (or, when the change is meant, rewrite with TVR_UPDATE_FIXTURES=1).
TEST(Blf, WriterKeepsTheBytesOfTheCommittedFixture)
{
    testing::ZoneScope utc("UTC0"); // the header's date is local time
    const std::string path = std::string(TVR_FORMATS_DATA) + "/recording.blf";
    const std::string bytes = write_blf(sample_frames(), TraceRole::Recording);
    if (std::getenv("TVR_UPDATE_FIXTURES"))
        std::ofstream(path, std::ios::binary) << bytes;
    std::ifstream in(path, std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fixture, bytes);
    Trace trace = read_trace_bytes(blf_format(), fixture);
    EXPECT_EQ(trace.frames.size(), sample_frames().size());
    EXPECT_EQ(trace.markers.size(), 1u);
}

TEST(Blf, FrameObjectSizeIsWhatTheWriterAppends)
{
    for (const Frame& f : sample_frames()) {
        std::string object;
        append_blf_frame(object, f, 0);
        EXPECT_EQ(blf_frame_object_size(f), object.size());
    }
}

TEST(Blf, HeaderHoldsTheStatisticsOnceFinished)
{
    testing::ZoneScope utc("UTC0"); // the header's date is local time
    const std::string bytes = write_blf(sample_frames(), TraceRole::Export);
    BlfFileHeader header;
    ASSERT_TRUE(
        parse_blf_file_header(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), header));
    EXPECT_EQ(header.file_size, bytes.size());
    EXPECT_EQ(header.object_count, 8u + 1 + 3); // frames, the mark, capture, stop and note texts
    const BlfSystemTime start{2025, 12, 1, 22, 10, 0, 0, 250};
    const BlfSystemTime end{2025, 12, 1, 22, 10, 0, 2, 250}; // the last LIN frame at 2.00025 s
    EXPECT_EQ(blf_unix_ns(header.start), blf_unix_ns(start));
    EXPECT_EQ(header.start.day_of_week, 1);
    EXPECT_EQ(blf_unix_ns(header.end), blf_unix_ns(end));
    EXPECT_GT(header.uncompressed_size, bytes.size());
}

TEST(Blf, LargeTracesSpanContainersOfAtMost128KiB)
{
    std::vector<Frame> frames;
    for (std::uint32_t i = 0; i < 20'000; ++i)
        frames.push_back(
            can(0x100 + i % 50, static_cast<std::uint8_t>(i % 3), i % 5 ? 0 : FD, i % 5 ? 8 : 32, i));
    const std::string bytes = write_blf(frames, TraceRole::Export);
    // Walk the top-level objects: every one a zlib container of whole objects.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = blf_file_header_size;
    int containers = 0;
    while (at < bytes.size()) {
        BlfObjectHeader h;
        ASSERT_TRUE(parse_blf_object_header(p + at, bytes.size() - at, h));
        ASSERT_EQ(h.object_type, blf_log_container);
        EXPECT_EQ(blf_get16(p + at + 16), blf_zlib);
        EXPECT_LE(blf_get32(p + at + 24), blf_container_bytes);
        at += h.object_size + h.object_size % 4;
        ++containers;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_GE(containers, 8);
    Trace trace = read_trace_bytes(blf_format(), bytes, 100'000);
    ASSERT_EQ(trace.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); i += 997)
        expect_same_frame(trace.frames[i], frames[i], i);
}

// A flipped byte anywhere in a container's compressed data leaves that container out (its check
// fails) and says so: no frame that was never written, none completed with another container's bytes.
TEST(Blf, DamagedContainerIsLeftOutWholeAndNothingIsJoinedAcrossIt)
{
    std::vector<Frame> frames;
    for (std::uint32_t i = 0; i < 12'000; ++i)
        frames.push_back(
            can(0x100 + i % 50, static_cast<std::uint8_t>(i % 3), i % 5 ? 0 : FD, i % 5 ? 8 : 32, i));
    for (Frame& f : frames)
        for (std::uint8_t b = 0; b < f.length; ++b)
            f.data[b] = static_cast<std::uint8_t>(f.time * 7 + b); // every frame's bytes its own
    const std::string bytes = write_blf(frames, TraceRole::Export);
    // The second container's compressed data.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = blf_file_header_size;
    std::vector<std::pair<std::size_t, std::size_t>> containers; // data start and end
    while (at < bytes.size()) {
        BlfObjectHeader h;
        ASSERT_TRUE(parse_blf_object_header(p + at, bytes.size() - at, h));
        containers.emplace_back(at + blf_container_header_size, at + h.object_size);
        at += h.object_size + h.object_size % 4;
    }
    ASSERT_GE(containers.size(), 3u);
    const auto [first, end] = containers[1];
    for (std::size_t flip = first; flip < end; flip += (end - first) / 40) {
        std::string damaged = bytes;
        damaged[flip] = static_cast<char>(damaged[flip] ^ 0x10);
        const Trace t = read_trace_bytes(blf_format(), damaged, 100'000);
        SCOPED_TRACE("flip at " + std::to_string(flip));
        EXPECT_LT(t.frames.size(), frames.size());
        EXPECT_GE(t.summary.unreadable, 1u);
        for (const Frame& got : t.frames) {
            ASSERT_LT(got.time, frames.size());
            const Frame& want = frames[got.time];
            ASSERT_EQ(got.id, want.id);
            ASSERT_EQ(got.length, want.length);
            ASSERT_EQ(std::string(got.data, got.data + got.length),
                      std::string(want.data, want.data + want.length));
        }
    }
}

TEST(Blf, BytesFedInAnyBlocksReadTheSame)
{
    const std::vector<Frame> frames = sample_frames();
    const std::string bytes = write_blf(frames, TraceRole::Recording);
    for (std::size_t block : {1u, 7u, 100u}) {
        TraceCollector sink;
        auto reader = blf_format().make_reader(sink);
        reader->begin_file();
        for (std::size_t at = 0; at < bytes.size(); at += block)
            reader->feed(std::string_view(bytes).substr(at, block));
        reader->end_file();
        Trace trace = sink.finish(reader->summary());
        ASSERT_EQ(trace.frames.size(), frames.size()) << block;
        EXPECT_EQ(trace.markers.size(), 1u);
        EXPECT_EQ(trace.stop_reason, "Host receive queue full; capture stopped");
        EXPECT_FALSE(trace.summary.end_cut);
        EXPECT_EQ(trace.summary.unreadable, 0u);
    }
}

TEST(Blf, FileCutAnywhereReadsItsWholeObjectsAndSaysTheEndWasCut)
{
    std::vector<Frame> frames;
    for (std::uint32_t i = 0; i < 6000; ++i)
        frames.push_back(can(0x200 + i % 7, 0, 0, 8, i));
    const std::string bytes = write_blf(frames, TraceRole::Recording);
    std::size_t previous = 0;
    // Cuts from inside the header to one byte short of the end, coarse steps and every byte near the end.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 10; at < bytes.size(); at += 997)
        cuts.push_back(at);
    for (std::size_t at = bytes.size() - 300; at < bytes.size(); ++at)
        cuts.push_back(at);
    for (std::size_t cut : cuts) {
        Trace trace = read_trace_bytes(blf_format(), bytes.substr(0, cut), 100'000);
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_TRUE(trace.summary.end_cut || cut <= blf_file_header_size);
        ASSERT_LE(trace.frames.size(), frames.size());
        EXPECT_GE(trace.frames.size(), previous); // more of the file never reads fewer frames
        previous = trace.frames.size();
        for (std::size_t i = 0; i < trace.frames.size(); i += 311)
            expect_same_frame(trace.frames[i], frames[i], i);
    }
    Trace whole = read_trace_bytes(blf_format(), bytes, 100'000);
    EXPECT_EQ(whole.frames.size(), frames.size());
    EXPECT_FALSE(whole.summary.end_cut);

    // Half of the last container's data still gives the frames it holds whole.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t last = blf_file_header_size;
    for (std::size_t at = last; at < bytes.size();) {
        last = at;
        at += blf_get32(p + at + 8) + blf_get32(p + at + 8) % 4;
    }
    std::size_t before = read_trace_bytes(blf_format(), bytes.substr(0, last), 100'000).frames.size();
    std::size_t half =
        read_trace_bytes(blf_format(), bytes.substr(0, last + (bytes.size() - last) / 2), 100'000)
            .frames.size();
    EXPECT_GT(half, before);
    EXPECT_LT(half, frames.size());
}

TEST(Blf, KilledRecordingLosesAtMostTheLastSecond)
{
    MemoryOutput out;
    auto writer = blf_format().make_writer(out, {4000, TraceRole::Recording, start_ns});
    writer->begin();
    writer->frame(can(0x100, 0, 0, 8, 0));
    writer->frame(can(0x101, 0, 0, 8, 1));
    EXPECT_EQ(writer->written_frames(), 0u); // both in the open container
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    writer->frame(can(0x102, 0, 0, 8, 4400));
    // The process dies here: what the output holds is a complete file of the three frames.
    Trace trace = read_trace_bytes(blf_format(), out.bytes());
    EXPECT_EQ(trace.frames.size(), 3u);
    EXPECT_FALSE(trace.summary.end_cut);
    EXPECT_EQ(writer->written_frames(), 3u);
    EXPECT_EQ(writer->written_bytes(), out.size());
    EXPECT_TRUE(blf_format().recording_part(out.bytes()));
}

TEST(Blf, RecordingPartsAreKnownByTheirFirstBytes)
{
    EXPECT_TRUE(blf_format().recording_part(write_blf(sample_frames(), TraceRole::Recording)));
    EXPECT_FALSE(blf_format().recording_part(write_blf(sample_frames(), TraceRole::Export)));
    EXPECT_FALSE(blf_format().recording_part("base hex timestamps absolute\r\n"));
}

TEST(Blf, AnyPartOpensTheWholeRecordingButNotAnExportNamedLikeAPart)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tvr_blf_parts_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    put("run_0001.blf", write_blf({can(0x101, 0, 0, 1, 0)}, TraceRole::Recording));
    put("run_0002.blf", write_blf({can(0x102, 0, 0, 1, 4000)}, TraceRole::Recording));
    put("run_0003.blf", write_blf({can(0x103, 0, 0, 1, 8000)}, TraceRole::Export));
    Trace trace = read_trace(dir / "run_0002.blf");
    ASSERT_EQ(trace.frames.size(), 2u);
    EXPECT_EQ(trace.frames[0].id, 0x101u);
    EXPECT_EQ(trace.frames[1].id, 0x102u);
    EXPECT_EQ(trace.frames[1].time, 4000u); // session times run on across parts
    EXPECT_EQ(trace.files.size(), 2u);
    EXPECT_EQ(read_trace(dir / "run_0003.blf").frames.size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST(Blf, WriterRefusesWhatBlfCannotCarryAndWritesNothingOfIt)
{
    MemoryOutput out;
    auto writer = blf_format().make_writer(out, {4000, TraceRole::Export, 0});
    writer->begin();
    Frame bad = can(0x800, 0, 0, 8, 0); // standard id out of range
    EXPECT_THROW(writer->frame(bad), std::runtime_error);
    EXPECT_THROW(writer->marker({0, 0, 4}), std::runtime_error);
    writer->finish();
    Trace trace = read_trace_bytes(blf_format(), out.bytes());
    EXPECT_TRUE(trace.frames.empty());
    EXPECT_TRUE(trace.markers.empty());
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_EQ(trace.summary.start_unix_ns, 0); // an unknown start time is written as a zero date
    EXPECT_THROW(blf_format().make_writer(out, {0, TraceRole::Export, 0}), std::runtime_error);
}

TEST(Blf, TimesOfJoinedFilesCountFromTheFirstFilesStart)
{
    const std::string first = write_blf({can(0x100, 0, 0, 1, 0)}, TraceRole::Export, start_ns);
    const std::string second =
        write_blf({can(0x100, 0, 0, 1, 0)}, TraceRole::Export, start_ns + 3'000'000'000);
    TraceCollector sink;
    auto reader = blf_format().make_reader(sink);
    for (const std::string* file : {&first, &second}) {
        reader->begin_file();
        reader->feed(*file);
        reader->end_file();
    }
    Trace trace = sink.finish(reader->summary());
    ASSERT_EQ(trace.frames.size(), 2u);
    EXPECT_EQ(trace.frames[1].time - trace.frames[0].time, 3u * 4000);
}

TEST(Blf, SystemTimeConversionsAgree)
{
    for (std::int64_t ns : {std::int64_t{0}, std::int64_t{951'782'400'000'000'000} /* 2000-02-29 */, start_ns,
                            std::int64_t{4'102'444'799'999'000'000} /* 2099-12-31 23:59:59.999 */}) {
        BlfSystemTime t = blf_system_time(ns);
        EXPECT_EQ(blf_unix_ns(t), ns) << ns;
    }
    BlfSystemTime leap = blf_system_time(951'782'400'000'000'000);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(blf_unix_ns({2026, 13, 0, 1, 0, 0, 0, 0}), 0); // no month 13
}

} // namespace
} // namespace tvr
