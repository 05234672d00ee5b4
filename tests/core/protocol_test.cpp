#include "core/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

// Little-endian byte fixtures, written field by field as the tables lay them out.
struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& text(const char* s)
    {
        for (; *s; ++s)
            b.push_back(static_cast<std::uint8_t>(*s));
        return *this;
    }
    Bytes& u8(unsigned v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& fill(std::size_t n, std::uint8_t v = 0)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
};

Bytes capability(std::uint16_t version = 3, std::uint16_t layout = 80, std::uint32_t hz = 1000000,
                 std::uint32_t capacity = 500, std::uint32_t queued = 17)
{
    Bytes r;
    r.text("TVR3").u16(version).u16(layout).u32(hz).u32(0xE).u32(capacity).u32(3).u32(4).u32(queued);
    return r;
}

Bytes batch_header(std::uint16_t count, std::uint16_t layout = 0, std::uint32_t queued = 10,
                   std::uint32_t sequence = 7, std::uint32_t status = 1, std::uint32_t hz = 4000)
{
    Bytes r;
    r.text("TVB3").u32(sequence).u32(5).u32(6).u16(count).u16(layout).u32(hz).u32(status).u32(queued);
    return r;
}

Bytes& record(Bytes& r, std::uint32_t id, std::uint16_t flags, std::uint8_t bus, std::uint8_t length)
{
    return r.u32(id).u32(0x11223344).u16(flags).u8(bus).u8(length).u8(0).u8(0).u8(0).u8(0);
}

// Parses from an exact-size heap copy, so that a sanitizer build sees any read past the reply.
std::string info_failure(const std::vector<std::uint8_t>& bytes)
{
    const std::vector<std::uint8_t> exact(bytes);
    try {
        capture_info(exact.data(), exact.size());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string batch_failure(const std::vector<std::uint8_t>& bytes)
{
    const std::vector<std::uint8_t> exact(bytes);
    try {
        capture_batch(exact.data(), exact.size());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(CaptureInfo, FieldsInOrder)
{
    const auto r = capability().b;
    const CaptureInfo info = capture_info(r.data(), r.size());
    EXPECT_EQ(info, (CaptureInfo{1000000, 0xE, 500, 3, 4, 17}));
    const auto compact = capability(3, 0).b;
    EXPECT_EQ(capture_info(compact.data(), compact.size()).timestamp_hz, 1000000u);
}

TEST(CaptureInfo, Rejections)
{
    const char* unsupported = "Unsupported capture capability reply";
    const char* invalid = "Invalid capture capabilities";
    auto short_reply = capability().b;
    short_reply.pop_back();
    auto long_reply = capability().b;
    long_reply.push_back(0);
    auto magic = capability().b;
    magic[3] = '2';
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* failure;
    };
    const Case cases[] = {
        {short_reply, unsupported},
        {long_reply, unsupported},
        {{}, unsupported},
        {magic, unsupported},
        {capability(2).b, unsupported},
        {capability(3, 64).b, unsupported},
        {capability(3, 80, 0).b, invalid},          // no timestamp rate
        {capability(3, 80, 1000, 0, 0).b, invalid}, // no capacity
        {capability(3, 80, 1000, 500, 501).b, invalid},
        {capability(3, 80, 1000, 500, 500).b, ""}, // a full queue is fine
    };
    for (const Case& c : cases)
        EXPECT_EQ(info_failure(c.bytes), c.failure);
}

TEST(CaptureBatch, EmptyBatchHeader)
{
    const auto r = batch_header(0, 80, 0, 0xFFFFFFFF, 1, 2000).b;
    ASSERT_EQ(r.size(), 32u);
    const CaptureBatch batch = capture_batch(r.data(), r.size());
    EXPECT_EQ(batch.sequence, 0xFFFFFFFFu);
    EXPECT_TRUE(batch.status_flag);
    EXPECT_EQ(batch.info, (CaptureInfo{2000, 0, 0, 5, 6, 0}));
    EXPECT_TRUE(batch.frames.empty());
    const auto idle = batch_header(0, 0, 0, 1, 0).b;
    EXPECT_FALSE(capture_batch(idle.data(), idle.size()).status_flag);
}

TEST(CaptureBatch, CompactAndFixedRecordSizes)
{
    // Length 5 occupies 16 + 8 bytes compact and 16 + 64 fixed; padding never reaches the frame.
    for (std::uint16_t layout : {layout_compact, layout_fixed}) {
        Bytes r = batch_header(2, layout);
        record(r, 0x123, 0, 1, 5).u8(1).u8(2).u8(3).u8(4).u8(5).fill(payload_area(layout, 5) - 5, 0xEE);
        record(r, 0x7FF, RTR, 2, 8).fill(payload_area(layout, 8), 0xAB);
        EXPECT_EQ(r.b.size(), layout == layout_fixed ? 32u + 160u : 32u + 24u + 24u);
        const CaptureBatch batch = capture_batch(r.b.data(), r.b.size());
        ASSERT_EQ(batch.frames.size(), 2u);
        const Frame& f = batch.frames[0];
        EXPECT_EQ(f.id, 0x123u);
        EXPECT_EQ(f.bus, 1);
        EXPECT_EQ(f.length, 5);
        EXPECT_EQ(f.raw_tick, 0x11223344u);
        EXPECT_EQ(f.data[4], 5);
        EXPECT_EQ(f.data[5], 0);
        EXPECT_EQ(f.data[63], 0);
        EXPECT_EQ(batch.frames[1].flags, RTR);
        EXPECT_EQ(batch.frames[1].bus, 2);
    }
}

TEST(CaptureBatch, LinRecordFieldsAndTransmit)
{
    Bytes r = batch_header(1);
    r.u32(0x23)
        .u32(99)
        .u16(LIN | Tx | 0x180)
        .u8(1)
        .u8(2)
        .u8(0xA3)
        .u8(0x5C)
        .u8(2)
        .u8(0x21)
        .u8(0x10)
        .u8(0x20)
        .fill(2);
    const CaptureBatch batch = capture_batch(r.b.data(), r.b.size());
    ASSERT_EQ(batch.frames.size(), 1u);
    const Frame& f = batch.frames[0];
    EXPECT_EQ(f.flags, LIN | Tx | 0x180); // reserved bits carried unchanged
    EXPECT_TRUE(f.tx);
    EXPECT_EQ(f.pid, 0xA3);
    EXPECT_EQ(f.checksum, 0x5C);
    EXPECT_EQ(f.checksum_type, 2);
    EXPECT_EQ(f.errors, 0x21);
    EXPECT_EQ(f.data[0], 0x10);
    EXPECT_EQ(f.data[1], 0x20);
    EXPECT_EQ(f.data[2], 0);
    EXPECT_EQ(f.time, 0u);
    EXPECT_EQ(f.marker_bits, 0);
}

TEST(CaptureBatch, Rejections)
{
    const char* format = "Invalid capture batch format";
    const char* accounting = "Invalid capture batch accounting";
    const char* frame = "Invalid capture frame";
    const char* lin = "Invalid LIN frame";
    const char* fd_length = "Invalid CAN FD payload length";
    const char* classic = "Invalid classic CAN flags/length";

    auto one = [](std::uint32_t id, std::uint16_t flags, std::uint8_t bus, std::uint8_t length,
                  std::size_t payload) {
        Bytes r = batch_header(1);
        record(r, id, flags, bus, length).fill(payload);
        return r.b;
    };
    auto magic = batch_header(0).b;
    magic[0] = 'X';
    auto cut_batch = batch_header(0).b;
    cut_batch.pop_back();
    auto trailing = batch_header(0).b;
    trailing.push_back(0);
    auto cut_header = batch_header(1).b;
    cut_header.resize(32 + 15);
    auto two_records_one_short = one(0x10, 0, 0, 4, 4);
    {
        Bytes r;
        r.b = two_records_one_short;
        r.b[16] = 2; // record_count 2, but only 8 header bytes of the second record
        r.fill(8);
        two_records_one_short = r.b;
    }

    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* failure;
        const char* why;
    };
    const Case cases[] = {
        {cut_batch, format, "31 bytes"},
        {magic, format, "magic"},
        {batch_header(0, 64).b, format, "layout 64"},
        {batch_header(0, 0, 0, 0).b, accounting, "sequence 0"},
        {batch_header(0, 0, 0, 1, 2).b, accounting, "status 2"},
        {batch_header(0, 0, 0, 1, 0, 0).b, accounting, "rate 0"},
        {batch_header(3, 0, 2).b, accounting, "queued below count, before any record"},
        {trailing, "Unexpected trailing capture bytes", "byte after an empty batch"},
        {cut_header, "Truncated frame header", "15 header bytes"},
        {two_records_one_short, "Truncated frame header", "second header cut"},
        {one(0x10, 0, 3, 8, 2), frame, "bus 3 beats a cut payload"},
        {one(0x20000000, Extended, 0, 0, 0), frame, "identifier above 29 bits"},
        {one(0x10, 0, 0, 65, 0), frame, "length 65"},
        {one(0x10, 0x200, 0, 0, 0), frame, "flag bit 9"},
        {one(0x10, LIN, 2, 2, 4), lin, "LIN on bus 2"},
        {one(64, LIN, 0, 2, 4), lin, "LIN identifier 64"},
        {one(0x10, LIN, 0, 9, 12), lin, "LIN length 9"},
        {one(0x10, LIN | Extended, 0, 2, 4), lin, "LIN with a CAN flag"},
        {one(0x800, 0, 0, 0, 0), "CAN ID requires an explicit extended flag", "0x800 standard"},
        {one(0x10, FD | RTR, 0, 8, 8), "CAN FD cannot be RTR", "FD remote"},
        {one(0x10, FD, 0, 9, 12), fd_length, "FD length 9"},
        {one(0x10, FD, 0, 10, 12), fd_length, "FD length 10"},
        {one(0x10, BRS, 0, 8, 8), classic, "classic with BRS"},
        {one(0x10, ESI, 0, 8, 8), classic, "classic with ESI"},
        {one(0x10, 0, 0, 9, 12), classic, "classic length 9"},
        {one(0x10, 0, 0, 5, 7), "Truncated frame payload", "payload area 8, 7 present"},
        {one(0x10, 0, 0, 5, 9), "Unexpected trailing capture bytes", "one byte too many"},
        {one(0x10, FD | BRS | ESI, 0, 12, 12), "", "FD 12"},
        {one(0x10, FD, 0, 48, 48), "", "FD 48"},
        {one(0x1FFFFFFF, Extended, 2, 0, 0), "", "largest extended identifier, empty payload"},
        {one(0x12, Extended, 0, 0, 0), "", "extended flag on a small identifier"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batch_failure(c.bytes), c.failure) << c.why;
}

TEST(CaptureBatch, FixedRecordCutShort)
{
    Bytes r = batch_header(1, layout_fixed);
    record(r, 0x10, 0, 0, 1).fill(63); // the fixed area is 64 bytes even for one payload byte
    EXPECT_EQ(batch_failure(r.b), "Truncated frame payload");
    r.fill(1);
    EXPECT_EQ(batch_failure(r.b), "");
}

TEST(Protocol, RequestForms)
{
    const ControlSetup ack = acknowledge_setup(0x12345678);
    EXPECT_EQ(ack.request, 25);
    EXPECT_EQ(ack.value, 0x5678);
    EXPECT_EQ(ack.index, 0x1234);
    EXPECT_EQ(acknowledged_sequence(ack), 0x12345678u);
    const ControlSetup start = capture_control_setup(CaptureCommand::start, 19200);
    EXPECT_EQ(start.request, 26);
    EXPECT_EQ(start.value, 1);
    EXPECT_EQ(start.index, 19200);
    EXPECT_EQ(start_main_setup().request_type, 0x00);
    EXPECT_EQ(start_main_setup().length, 0);
    EXPECT_EQ(next_sequence(0xFFFFFFFF), 1u);
    EXPECT_EQ(next_sequence(17), 18u);

    const std::uint8_t yes[4] = {1, 9, 9, 9};
    const std::uint8_t no[4] = {0, 1, 1, 1};
    EXPECT_TRUE(control_accepted(4, yes));
    EXPECT_FALSE(control_accepted(4, no));
    EXPECT_FALSE(control_accepted(2, yes));
    EXPECT_FALSE(control_accepted(transfer_timeout, yes));
}

} // namespace
} // namespace tvr
