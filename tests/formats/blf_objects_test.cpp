// BLF objects this program never writes, built by hand: read as other tools mean them, or skipped by
// their size and counted by kind, never misread.
#include "blf_build.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvr {
namespace {

using namespace blf_build;

Trace read(const std::string& bytes)
{
    return read_trace_bytes(blf_format(), bytes);
}

std::string skipped_text(const ReadSummary& summary)
{
    std::string out;
    for (const SkippedKind& kind : summary.skipped)
        out += (out.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.reason;
    return out;
}

std::string can_object(std::uint32_t id, std::uint64_t ns, std::uint32_t channel = 1)
{
    return object(blf_can_message, can_body(channel, 0, 2, id, "\x11\x22"), ns);
}

TEST(BlfObjects, CanFd64FormReadsWithItsFlagsAndStoredLength)
{
    const std::string data64(64, '\x5A');
    const std::string payload =
        object(blf_can_fd_message64, fd64_body(2, 15, 0x80000123, 0x1000 | 0x2000 | 0x4000, 1, data64),
               1000) +
        object(blf_can_fd_message64,
               fd64_body(1, 9, 0x1A0, 0x1000, 0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"), 2000) +
        object(blf_can_fd_message64, fd64_body(3, 4, 0x7DF, 0x10, 0, ""), 3000); // classic remote request
    Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.frames.size(), 3u);
    const Frame& a = trace.frames[0];
    EXPECT_EQ(a.flags, FD | BRS | ESI | Extended | Tx);
    EXPECT_EQ(a.bus, 1);
    EXPECT_EQ(a.id, 0x123u);
    EXPECT_EQ(a.length, 64);
    EXPECT_EQ(a.data[63], 0x5A);
    const Frame& b = trace.frames[1];
    EXPECT_EQ(b.flags, FD);
    EXPECT_EQ(b.length, 12);
    EXPECT_EQ(b.data[11], 0x0C);
    const Frame& c = trace.frames[2];
    EXPECT_EQ(c.flags, RTR);
    EXPECT_EQ(c.length, 4);
    EXPECT_EQ(c.bus, 2);
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_EQ(trace.summary.tick_hz, 1'000'000u);
}

// CAN FD message 64 as CANoe writes it: the fixed part, then the data and the extended-data part
// (data-phase bit timings) at the offset the object gives, which may come before as many bytes as
// the valid count says; those not stored read as zero.
TEST(BlfObjects, CanFd64WithItsExtendedDataPartReadsAsCanoeWritesIt)
{
    // Fixed part: channel, DLC, valid bytes, tx count, id, frame length, flags, 4 words, bit count,
    // direction, extended-data offset, CRC.
    const auto body = [](std::uint8_t valid, const std::string& data, std::uint8_t ext_offset) {
        Bytes b;
        b.u8(1).u8(15).u8(valid).u8(0).u32(0x1B0).u32(0).u32(0x1000 | 0x2000);
        b.u32(0).u32(0).u32(0).u32(0).u16(0).u8(0).u8(ext_offset).u32(0).text(data);
        b.u32(0x11).u32(0x22).u32(0).u32(0); // the extended-data part
        return b.s;
    };
    std::string all64(64, '\0');
    for (int i = 0; i < 64; ++i)
        all64[i] = static_cast<char>(i + 1);
    const std::string payload = object(blf_can_fd_message64, body(64, all64, 40 + 64), 1000) +
                                object(blf_can_fd_message64, body(64, all64.substr(0, 8), 40 + 8), 2000);
    const Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.frames.size(), 2u);
    EXPECT_EQ(trace.summary.unreadable, 0u);
    for (const Frame& f : trace.frames) {
        EXPECT_EQ(f.flags, FD | BRS);
        EXPECT_EQ(f.id, 0x1B0u);
        EXPECT_EQ(f.length, 64);
        EXPECT_EQ(f.data[7], 8);
    }
    EXPECT_EQ(trace.frames[0].data[63], 64);
    EXPECT_EQ(trace.frames[1].data[8], 0); // past the stored bytes, before the extended part
    EXPECT_EQ(trace.frames[1].data[63], 0);
}

// Channels 4, 7, 16 and 64 of other tools' files are buses 3, 6, 15 and 63.
TEST(BlfObjects, ChannelsUpTo64AreKept)
{
    const std::string payload =
        can_object(0x100, 0, 4) + can_object(0x101, 10, 7) +
        object(blf_can_fd_message64, fd64_body(16, 8, 0x102, 0x1000, 0, "\x01\x02\x03\x04\x05\x06\x07\x08"),
               20) +
        can_object(0x103, 30, 64) + object(blf_can_error, Bytes{}.u16(64).u16(0).s, 40);
    const Trace trace = read_trace_bytes(blf_format(), file({container(payload)}), trace_frame_limit, true);
    std::vector<unsigned> buses;
    for (const Frame& f : trace.frames)
        buses.push_back(f.bus);
    EXPECT_EQ(buses, (std::vector<unsigned>{3, 6, 15, 63}));
    ASSERT_EQ(trace.error_frames.size(), 1u);
    EXPECT_EQ(trace.error_frames[0].bus, 63u);
    EXPECT_TRUE(trace.summary.skipped.empty());
    EXPECT_EQ(trace.summary.unreadable, 0u);
}

TEST(BlfObjects, WhatTheFrameModelCannotHoldIsCountedByKind)
{
    Bytes error_ext;
    error_ext.u16(1).u16(0).u32(0).u8(0).u8(0).u8(8).u8(0).u32(0).u32(0x123).u16(0).u16(0).zeros(8);
    Bytes statistic;
    statistic.u16(1).u16(0).zeros(24);
    const std::string payload =
        can_object(0x100, 0) + object(blf_can_error, Bytes{}.u16(1).u16(0).s, 10) +
        object(blf_can_error_ext, error_ext.s, 20) + object(blf_can_statistic, statistic.s, 30) +
        can_object(0x101, 40, 65) + can_object(0x102, 50, 65) + can_object(0x103, 60, 0) +
        object(blf_lin_message, lin_body(3, 0x10, "\x01", 0, 0), 70) +
        object(blf_can_message, can_body(1, 2, 2, 0x104), 80) + // transmit request
        object(blf_global_marker, marker_body("python-can", "trigger", ""), 90) +
        object(blf_app_text, app_text_body("<channel info>", 1), 100) + can_object(0x105, 110);
    Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.frames.size(), 2u);
    EXPECT_EQ(trace.frames[0].id, 0x100u);
    EXPECT_EQ(trace.frames[1].id, 0x105u);
    EXPECT_EQ(skipped_text(trace.summary),
              "2 error frames, 1 statistics objects, 2 frames on channel 65, 1 frames on channel 0, "
              "1 LIN frames on channel 3, 1 transmit requests, 1 markers of other tools, 1 metadata texts");
    EXPECT_EQ(trace.summary.unreadable, 0u);
}

// Frames left out by channel are named for the first sixteen channels and counted together beyond
// them: the summary stays small whatever channels a file uses.
TEST(BlfObjects, ChannelsLeftOutAreNamedUpToABound)
{
    std::string payload;
    for (std::uint32_t channel = 100; channel < 400; ++channel)
        payload += can_object(0x100, channel, channel);
    payload += can_object(0x100, 500, 100); // a channel named already
    const Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.summary.skipped.size(), 17u);
    EXPECT_EQ(trace.summary.skipped.front().reason, "frames on channel 100");
    EXPECT_EQ(trace.summary.skipped.front().count, 2u);
    EXPECT_EQ(trace.summary.skipped.back().reason, "frames on other channels");
    EXPECT_EQ(trace.summary.skipped.back().count, 300u - 16u);
}

// A size field past any container swallows the rest of the file: the summary says how much.
TEST(BlfObjects, BytesLostToADamagedSizeAreTold)
{
    std::string bad = container(can_object(0x101, 10));
    bad[8] = '\x7F'; // the object size, little-endian at offset 8: now about 2 GiB
    bad[11] = '\x7F';
    const std::string first = container(can_object(0x100, 0));
    const std::string after = container(can_object(0x102, 20));
    const std::string bytes = file({first, bad, after});
    const Trace trace = read(bytes);
    ASSERT_EQ(trace.frames.size(), 1u);
    ASSERT_FALSE(trace.summary.skipped.empty());
    EXPECT_EQ(trace.summary.skipped.back().reason, "bytes not read after a damaged object size");
    EXPECT_EQ(trace.summary.skipped.back().count, bad.size() + after.size());
}

// Error frame objects of all three kinds are error frames on their channel, in order with the frames;
// an overload frame is no error frame.
TEST(BlfObjects, ErrorFrameObjectsAreErrorFramesOnTheirChannel)
{
    Bytes error_ext;
    error_ext.u16(2).u16(0).u32(0).u8(0).u8(0).u8(8).u8(0).u32(0).u32(0x123).u16(0).u16(0).zeros(8);
    Bytes fd_error;
    fd_error.u8(3).u8(0).u8(0).u8(0).zeros(60);
    const std::string payload =
        can_object(0x100, 0) + object(blf_can_error, Bytes{}.u16(1).u16(0).s, 10'000) +
        object(blf_can_error_ext, error_ext.s, 20'000) + object(blf_can_fd_error64, fd_error.s, 30'000) +
        object(blf_can_error, Bytes{}.u16(65).u16(0).s, 40'000) +
        object(blf_can_overload, Bytes{}.u16(1).u16(0).s, 50'000) +
        object(blf_can_error, std::string(1, '\x01'), 60'000) + // too short for its channel
        can_object(0x101, 70'000);
    const Trace trace = read_trace_bytes(blf_format(), file({container(payload)}), trace_frame_limit, true);
    ASSERT_EQ(trace.frames.size(), 2u);
    ASSERT_EQ(trace.error_frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ErrorFrameEvent& e = trace.error_frames[i];
        EXPECT_EQ(e.bus, i);
        EXPECT_EQ(e.time, (i + 1) * 10u); // 10 us apart: ticks of 1 MHz
        EXPECT_EQ(e.error_class, CanErrBusError);
        EXPECT_FALSE(e.tx);
    }
    EXPECT_EQ(trace.summary.error_frames, 3u);
    EXPECT_EQ(skipped_text(trace.summary), "1 error frames on channel 65, 1 overload frames");
    EXPECT_EQ(trace.summary.unreadable, 1u);
}

TEST(BlfObjects, UnknownObjectsAreSkippedByTheirSizeEvenWhenTheyHoldObjectBytes)
{
    // An unknown object whose body is a complete CAN object: it must not be read as one.
    const std::string inside = can_object(0x7FF, 5);
    const std::string payload = can_object(0x100, 0) + object(9999, inside, 10) +
                                object(blf_lin_statistic, std::string(30, '\x01'), 20) +
                                can_object(0x101, 30);
    Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.frames.size(), 2u);
    EXPECT_EQ(trace.frames[1].id, 0x101u);
    EXPECT_EQ(skipped_text(trace.summary), "1 other objects, 1 statistics objects");
    EXPECT_EQ(trace.summary.unreadable, 0u);
}

TEST(BlfObjects, ObjectsSpanContainersAndOlderFormsRead)
{
    const std::string can2 =
        object(blf_can_message2, can_body(2, 1, 8, 0x80000042, "ABCDEFGH") + std::string(8, '\0'), 100,
               1 /* 10 us */, 2 /* header version 2 */);
    const std::string payload =
        can_object(0x100, 0) + can2 +
        object(blf_lin_message, lin_body(2, 0x21, "\x01\x02", 0x7E, 1), 2'000'000) +
        object(blf_lin_crc_error, lin_body(1, 0x22, "\x03", 0x11, 0), 3'000'000) +
        object(blf_event_comment, Bytes{}.u32(0).u32(5).zeros(8).text("hello").s, 4'000'000);
    // Cut the object stream mid-object into a zlib and a stored container, and put an object outside
    // any container.
    const std::size_t cut = 60;
    Trace trace = read(file({container(payload.substr(0, cut)), container(payload.substr(cut), false),
                             object(blf_can_message, can_body(1, 0, 1, 0x555, "\x09"), 5'000'000)}));
    ASSERT_EQ(trace.frames.size(), 5u);
    const Frame& c = trace.frames[1];
    EXPECT_EQ(c.id, 0x42u);
    EXPECT_EQ(c.flags, Extended | Tx);
    EXPECT_EQ(std::string(c.data, c.data + 8), "ABCDEFGH");
    EXPECT_EQ(c.time, 4u); // 100 x 10 us, in ticks of 1/4000 s
    const Frame& l = trace.frames[2];
    EXPECT_EQ(l.flags, LIN | Tx);
    EXPECT_EQ(l.bus, 1);
    EXPECT_EQ(l.id, 0x21u);
    EXPECT_EQ(l.pid, 0x61);
    EXPECT_EQ(l.checksum, 0x7E);
    EXPECT_EQ(trace.frames[3].errors, LinChecksum);
    EXPECT_EQ(trace.frames[4].id, 0x555u);
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_TRUE(trace.summary.skipped.empty());
}

TEST(BlfObjects, MalformedInputIsCountedAndTheRestStillReads)
{
    const std::string good = container(can_object(0x101, 10));
    std::string broken_zlib = container(can_object(0x100, 0));
    const std::size_t container_size =
        blf_get32(reinterpret_cast<const std::uint8_t*>(broken_zlib.data()) + 8);
    std::fill(broken_zlib.begin() + blf_container_header_size, broken_zlib.begin() + container_size, '\xFF');
    std::string oversized = container(can_object(0x100, 0));
    oversized[24] = 0;
    oversized[25] = 0;
    oversized[26] = 0;
    oversized[27] = 0x10; // 256 MiB uncompressed
    std::string unknown_method = container(can_object(0x100, 0), false);
    unknown_method[16] = 9;
    const std::string short_fd = container(object(blf_can_fd_message, std::string(10, '\x01'), 0));
    const std::string bad_id = container(can_object(0x800, 0)); // standard id above 0x7FF
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t frames;
        std::uint64_t unreadable;
    };
    const Case cases[] = {
        {"not BLF", "base hex timestamps absolute\r\n", 0, 1},
        {"empty", "", 0, 1},
        {"broken zlib data", file({broken_zlib, good}), 1, 1},
        {"oversized container", file({oversized, good}), 1, 1},
        {"unknown compression", file({unknown_method, good}), 1, 1},
        {"garbage between containers", file({good, "garbage!", good}), 2, 1},
        {"object too short for its type", file({short_fd, good}), 1, 1},
        {"frame the model rejects", file({bad_id, good}), 1, 1},
        {"object size below its header",
         file({good, Bytes{}.text("LOBJ").u16(16).u16(1).u32(8).u32(1).s, good}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace = read(c.bytes);
        EXPECT_EQ(trace.frames.size(), c.frames);
        EXPECT_EQ(trace.summary.unreadable, c.unreadable);
    }
}

TEST(BlfObjects, TextEventsCarryTheCaptureFactsAndOurMarks)
{
    const std::string payload =
        can_object(0x100, 250'000) +
        object(blf_global_marker, marker_body("Nelvar Tracelet", "Mark 3", ""), 250'000) +
        object(blf_app_text, app_text_body("NELVAR_CAPTURE 0 12"), 250'000) +
        object(blf_app_text, app_text_body("NELVAR_STOP USB device disconnected"), 250'000) +
        object(blf_app_text, app_text_body("NELVAR_CAPTURE 2 x"), 250'000);
    Trace trace = read(file({container(payload)}));
    ASSERT_EQ(trace.markers.size(), 1u);
    EXPECT_EQ(trace.markers[0].number, 3u);
    EXPECT_EQ(trace.frames[0].marker_bits, 4);
    EXPECT_TRUE(trace.capture_line);
    EXPECT_FALSE(trace.integrity);
    EXPECT_EQ(trace.dropped, 12u);
    EXPECT_EQ(trace.stop_reason, "USB device disconnected");
    EXPECT_EQ(trace.summary.unreadable, 1u); // the capture text with no valid figures
}

} // namespace
} // namespace tvr
