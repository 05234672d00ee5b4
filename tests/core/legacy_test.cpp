#include "core/legacy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

constexpr const char* incomplete = "Incomplete CAN record: USB/file length is not a multiple of 16 bytes";
constexpr const char* invalid = "Invalid legacy CAN record: expected bus byte 0, 1 or 9 and length 0..8";

using Bytes = std::vector<std::uint8_t>;

Bytes record(std::uint16_t id, std::uint8_t bus, std::uint8_t length, std::uint32_t tick)
{
    Bytes r = {static_cast<std::uint8_t>(id),
               static_cast<std::uint8_t>(id >> 8),
               bus,
               length,
               static_cast<std::uint8_t>(tick),
               static_cast<std::uint8_t>(tick >> 8),
               static_cast<std::uint8_t>(tick >> 16),
               static_cast<std::uint8_t>(tick >> 24)};
    for (std::uint8_t i = 0; i < 8; ++i) {
        r.push_back(static_cast<std::uint8_t>(0xA0 + i));
    }
    return r;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Decodes from an exact-size heap copy so that AddressSanitizer catches any read past the block.
LegacyBlock decoded_block(const Bytes& bytes)
{
    auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return decode(exact.get(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<Frame> decoded(const Bytes& bytes)
{
    return decoded_block(bytes).frames;
}

std::string failure(const Bytes& bytes)
{
    try {
        decoded(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(LegacyDecode, MapsEveryField)
{
    const auto frames = decoded(
        join({record(0x0123, 0, 3, 0x11223344), record(0x7FF, 1, 8, 0), record(0x0456, 9, 0, 0xFFFFFFFF)}));
    ASSERT_EQ(frames.size(), 3u);

    const Frame& f = frames[0];
    EXPECT_EQ(f.id, 0x123u);
    EXPECT_EQ(f.bus, 0);
    EXPECT_EQ(f.length, 3);
    EXPECT_EQ(f.raw_tick, 0x11223344u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.data[i], 0xA0 + i) << i; // all eight, whatever the length
    }
    EXPECT_EQ(f.flags, 0);
    EXPECT_FALSE(f.tx);
    EXPECT_EQ(f.time, 0u);
    EXPECT_EQ(f.marker_bits, 0);
    EXPECT_EQ(f.pid | f.checksum | f.checksum_type | f.errors, 0);

    EXPECT_EQ(frames[1].id, 0x7FFu);
    EXPECT_EQ(frames[1].bus, 1);
    EXPECT_EQ(frames[1].flags, 0);
    EXPECT_FALSE(frames[1].tx);

    // Bus byte 9: bus 1, transmitted.
    EXPECT_EQ(frames[2].id, 0x456u);
    EXPECT_EQ(frames[2].bus, 1);
    EXPECT_EQ(frames[2].flags, Tx);
    EXPECT_TRUE(frames[2].tx);
    EXPECT_EQ(frames[2].raw_tick, 0xFFFFFFFFu);
    for (int i = 8; i < 64; ++i) {
        EXPECT_EQ(frames[2].data[i], 0) << i;
    }
}

TEST(LegacyDecode, BlockSizes)
{
    EXPECT_TRUE(decoded({}).empty());
    EXPECT_TRUE(decode(nullptr, 0).frames.empty());
    const Bytes one = record(1, 0, 8, 0);
    EXPECT_EQ(failure(Bytes(one.begin(), one.end() - 1)), incomplete);
    Bytes seventeen = one;
    seventeen.push_back(0);
    EXPECT_EQ(failure(seventeen), incomplete);
    // The length is checked before any record: a bad first record still reports the length.
    EXPECT_EQ(failure(join({record(1, 2, 9, 0), Bytes(1)})), incomplete);
}

TEST(LegacyDecode, InvalidRecordFailsWholeBlock)
{
    const Bytes good = record(1, 0, 8, 0);
    for (const Bytes& bad : {record(1, 2, 0, 0), record(1, 8, 0, 0), record(1, 10, 0, 0),
                             record(1, 255, 0, 0), record(1, 0, 9, 0), record(1, 9, 255, 0)}) {
        EXPECT_EQ(failure(join({good, good, bad})), invalid) << int(bad[2]) << " " << int(bad[3]);
    }
}

// A legacy record has no extended flag: an identifier above 0x7FF is no frame at all. It is left out
// and counted, and the records around it still decode.
TEST(LegacyDecode, IdentifierAbove7FFIsABadRecordAndTheRestDecodes)
{
    const LegacyBlock block = decoded_block(join(
        {record(0x123, 0, 8, 1), record(0x800, 0, 8, 2), record(0x7FF, 1, 2, 3), record(0xFFFF, 9, 0, 4)}));
    ASSERT_EQ(block.frames.size(), 2u);
    EXPECT_EQ(block.frames[0].id, 0x123u);
    EXPECT_EQ(block.frames[1].id, 0x7FFu);
    EXPECT_EQ(block.frames[1].raw_tick, 3u);
    EXPECT_EQ(block.bad_records, 2u);
    // A malformed record still fails the whole block, whatever its identifier.
    EXPECT_EQ(failure(join({record(0x800, 0, 8, 0), record(0x800, 2, 8, 0)})), invalid);
    EXPECT_EQ(bad_record_notice(1), "Invalid legacy CAN record: 11-bit identifier above 0x7FF; 1 bad record "
                                    "left out, capture continues.");
    EXPECT_EQ(bad_record_notice(3), "Invalid legacy CAN record: 11-bit identifier above 0x7FF; 3 bad "
                                    "records left out, capture continues.");
}

} // namespace
} // namespace tvr
