#include "sim/encode.h"

#include "core/legacy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tvr::sim {
namespace {

Frame make(std::uint32_t id, std::uint16_t flags, std::uint8_t bus, std::uint8_t length, std::uint32_t tick)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.bus = bus;
    f.length = length;
    f.raw_tick = tick;
    f.tx = (flags & Tx) != 0;
    for (unsigned i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return f;
}

// One frame of every kind, with every header field set to something distinct.
std::vector<Frame> every_kind()
{
    std::vector<Frame> frames = {
        make(0x000, 0, 0, 0, 0),
        make(0x7FF, 0, 1, 8, 0xFFFFFFFF),
        make(0x1FFFFFFF, Extended | Tx, 2, 3, 12345),
        make(0x123, RTR, 0, 8, 1),
        make(0x456, FD | BRS | ESI, 1, 64, 2),
        make(0x1ABCDEF, FD | Extended, 2, 12, 3),
        make(0x457, FD, 0, 5, 4),
        make(0x3C, LIN | Tx | 0x100, 1, 8, 5),
        make(0x01, LIN | 0x80, 0, 0, 6),
    };
    frames[7].pid = 0x3C;
    frames[7].checksum = 0x99;
    frames[7].checksum_type = 2;
    frames[7].errors = 0x3F;
    frames[8].pid = 0xC1;
    frames[8].checksum_type = 3;
    frames[8].errors = LinNoResponse;
    return frames;
}

void expect_same(const Frame& got, const Frame& sent)
{
    EXPECT_EQ(got.id, sent.id);
    EXPECT_EQ(got.bus, sent.bus);
    EXPECT_EQ(got.length, sent.length);
    EXPECT_EQ(got.raw_tick, sent.raw_tick);
    EXPECT_EQ(got.flags, sent.flags);
    EXPECT_EQ(got.pid, sent.pid);
    EXPECT_EQ(got.checksum, sent.checksum);
    EXPECT_EQ(got.checksum_type, sent.checksum_type);
    EXPECT_EQ(got.errors, sent.errors);
    EXPECT_EQ(got.tx, sent.tx);
    EXPECT_EQ(std::memcmp(got.data, sent.data, sent.length), 0);
    for (unsigned i = sent.length; i < 64; ++i)
        EXPECT_EQ(got.data[i], 0) << "byte " << i << " of id " << sent.id;
}

TEST(Encode, BatchRoundTripBothLayouts)
{
    const std::vector<Frame> frames = every_kind();
    // Fixed records are 80 bytes, so they go in two batches.
    const std::vector<std::vector<Frame>> batches = {
        frames, {frames.begin(), frames.begin() + 5}, {frames.begin() + 5, frames.end()}};
    struct Case {
        std::uint16_t layout;
        const std::vector<Frame>& frames;
    };
    for (const Case c :
         {Case{layout_compact, batches[0]}, Case{layout_fixed, batches[1]}, Case{layout_fixed, batches[2]}}) {
        BatchHeader h;
        h.sequence = 0xFFFFFFFF;
        h.lost = 7;
        h.lost_aux = 9;
        h.layout = c.layout;
        h.timestamp_hz = 1000000;
        h.status = 1;
        h.queued = 40;
        const std::vector<std::uint8_t> bytes = encode_batch(h, c.frames);
        ASSERT_LE(bytes.size(), batch_max_size);
        std::size_t expected_size = batch_header_size;
        for (const Frame& f : c.frames)
            expected_size += record_size(f, c.layout);
        EXPECT_EQ(bytes.size(), expected_size);

        const CaptureBatch batch = capture_batch(bytes.data(), bytes.size());
        EXPECT_EQ(batch.sequence, 0xFFFFFFFFu);
        EXPECT_EQ(batch.info, (CaptureInfo{1000000, 0, 0, 7, 9, 40}));
        EXPECT_TRUE(batch.status_flag);
        ASSERT_EQ(batch.frames.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            expect_same(batch.frames[i], c.frames[i]);
    }
}

TEST(Encode, QueuedIsRaisedToTheRecordCountUnlessExact)
{
    const std::vector<Frame> frames = {make(1, 0, 0, 1, 0), make(2, 0, 0, 1, 0)};
    BatchHeader h;
    const auto raised = encode_batch(h, frames);
    EXPECT_EQ(capture_batch(raised.data(), raised.size()).info.queued, 2u);
    h.exact_queued = true;
    h.queued = 1;
    const auto exact = encode_batch(h, frames);
    EXPECT_THROW(capture_batch(exact.data(), exact.size()), std::runtime_error);
}

TEST(Encode, CapabilitiesAndIdentityRoundTrip)
{
    CapabilityFields fields;
    fields.info = {250, 0xE, 8192, 11, 12, 8192};
    for (std::uint16_t layout : {layout_compact, layout_fixed}) {
        fields.layout = layout;
        const auto bytes = encode_capabilities(fields);
        EXPECT_EQ(capture_info(bytes.data(), bytes.size()), fields.info);
    }
    const DeviceInfo info{22, 3, 0x01020304};
    EXPECT_EQ(device_info(encode_identity(info).data()), info);
}

TEST(Encode, LegacyRecordsRoundTrip)
{
    const std::vector<Frame> frames = {make(0x123, 0, 0, 3, 77), make(0x7FF, Tx, 1, 8, 0xFFFFFFFF),
                                       make(0x456, 0, 1, 0, 0)};
    for (const Frame& f : frames)
        EXPECT_TRUE(fits_legacy_record(f));
    const std::vector<std::uint8_t> bytes = encode_legacy(frames);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[16 + 2], 9);                                        // bus 1, transmitted
    EXPECT_EQ(encode_legacy_record(make(0xABCD, 0, 0, 0, 0))[1], 0xAB); // the whole 16-bit field
    const std::vector<Frame> back = decode(bytes.data(), static_cast<std::uint32_t>(bytes.size())).frames;
    ASSERT_EQ(back.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(back[i].id, frames[i].id);
        EXPECT_EQ(back[i].bus, frames[i].bus);
        EXPECT_EQ(back[i].length, frames[i].length);
        EXPECT_EQ(back[i].raw_tick, frames[i].raw_tick);
        EXPECT_EQ(back[i].is_tx(), frames[i].is_tx());
        EXPECT_EQ(std::memcmp(back[i].data, frames[i].data, 8), 0);
    }

    const Frame unfit[] = {make(0x10000, 0, 0, 0, 0), make(0x10, Extended, 0, 0, 0), make(0x10, FD, 0, 8, 0),
                           make(0x10, RTR, 0, 8, 0),  make(0x10, LIN, 0, 2, 0),      make(0x10, 0, 2, 8, 0),
                           make(0x10, Tx, 0, 8, 0)};
    for (const Frame& f : unfit)
        EXPECT_FALSE(fits_legacy_record(f)) << f.id << " flags " << f.flags << " bus " << int(f.bus);
}

} // namespace
} // namespace tvr::sim
