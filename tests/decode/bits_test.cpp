// Bit extraction: every position and length in both byte orders against a bit-by-bit walk, and the
// Motorola cases that decoders get wrong against values worked out by hand.
#include "decode/bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tvr {
namespace {

// The signal's bits one at a time, from the most significant, as the DBC numbering walks them: an
// Intel signal climbs from its LSB at the start bit; a Motorola one runs down each byte from its MSB
// at the start bit and continues at bit 7 of the next byte.
std::uint64_t walk(const std::uint8_t* data, unsigned start, unsigned length, ByteOrder order)
{
    std::uint64_t v = 0;
    if (order == ByteOrder::Intel) {
        for (int i = static_cast<int>(length) - 1; i >= 0; --i) {
            const unsigned pos = start + static_cast<unsigned>(i);
            v = (v << 1) | ((data[pos / 8] >> (pos % 8)) & 1u);
        }
        return v;
    }
    unsigned pos = start;
    for (unsigned i = 0; i < length; ++i) {
        v = (v << 1) | ((data[pos / 8] >> (pos % 8)) & 1u);
        pos = pos % 8 == 0 ? pos + 15 : pos - 1;
    }
    return v;
}

// Bytes a walk touches: the last one plus one.
unsigned walk_bytes(unsigned start, unsigned length, ByteOrder order)
{
    if (order == ByteOrder::Intel)
        return (start + length - 1) / 8 + 1;
    unsigned pos = start;
    for (unsigned i = 1; i < length; ++i)
        pos = pos % 8 == 0 ? pos + 15 : pos - 1;
    return pos / 8 + 1;
}

TEST(BitField, EveryPositionAndLengthMatchesTheBitWalk)
{
    std::mt19937_64 random(7);
    std::uint8_t data[64];
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    for (ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
        for (unsigned start = 0; start < 512; ++start)
            for (unsigned length = 1; length <= 64; ++length) {
                const unsigned bytes = walk_bytes(start, length, order);
                SignalLayout l{static_cast<std::uint16_t>(start), static_cast<std::uint8_t>(length), order,
                               ValueType::Unsigned};
                if (bytes > 64) {
                    EXPECT_THROW(BitField{l}, std::runtime_error) << start << " " << length;
                    continue;
                }
                const BitField f(l);
                ASSERT_EQ(f.bytes_needed(), bytes) << start << " " << length;
                ASSERT_EQ(f.bits(data), walk(data, start, length, order))
                    << (order == ByteOrder::Intel ? "Intel " : "Motorola ") << start << " " << length;
                l.type = ValueType::Signed;
                const std::uint64_t u = walk(data, start, length, order);
                const bool negative = length < 64 && ((u >> (length - 1)) & 1u);
                const std::uint64_t extended = negative ? u | ~((std::uint64_t{1} << length) - 1) : u;
                ASSERT_EQ(BitField(l).bits(data), extended) << start << " " << length;
            }
}

TEST(BitField, HandWorkedValues)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        SignalLayout layout;
        std::uint64_t bits;
        unsigned bytes_needed;
    };
    const ByteOrder I = ByteOrder::Intel, M = ByteOrder::Motorola;
    const ValueType U = ValueType::Unsigned, S = ValueType::Signed;
    const Case cases[] = {
        {"Motorola 16 bits on a byte boundary", {0x12, 0x34}, {7, 16, M, U}, 0x1234, 2},
        // Low nibble of byte 0, then all of byte 1.
        {"Motorola across a byte from bit 3", {0xA5, 0xC3}, {3, 12, M, U}, 0x5C3, 2},
        // Bits 2..0 of byte 0 (101), bytes 1 and 2, bit 7 of byte 3.
        {"Motorola across three byte boundaries", {0x05, 0xAA, 0x55, 0x80}, {2, 20, M, U}, 742571, 4},
        // The MSB in byte 1 at bit 4: bits 4..0 of byte 1, then bits 7..5 of byte 2.
        {"Motorola needing the third byte", {0x00, 0x1F, 0xE0}, {12, 8, M, U}, 0xFF, 3},
        {"Motorola 64 bits over nine bytes",
         {0x0A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x9F},
         {3, 64, M, U},
         0xA112233445566779,
         9},
        {"Intel 64 bits over nine bytes",
         {0x0A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x9F},
         {4, 64, I, U},
         0xF776655443322110,
         9},
        {"Intel 12 bits signed, all ones", {0xFF, 0x0F}, {0, 12, I, S}, ~std::uint64_t{0}, 2},
        {"Intel 12 bits signed, most negative",
         {0x00, 0x08},
         {0, 12, I, S},
         static_cast<std::uint64_t>(-2048),
         2},
        {"Motorola 4 bits signed inside a byte",
         {0x00, 0x70},
         {14, 4, M, S},
         static_cast<std::uint64_t>(-2),
         2},
        {"Motorola ending in the last byte of 64",
         [] {
             std::vector<std::uint8_t> d(64);
             d[62] = 0xBE;
             d[63] = 0xEF;
             return d;
         }(),
         {503, 16, M, U},
         0xBEEF,
         64},
        {"Intel ending in the last byte of 64",
         [] {
             std::vector<std::uint8_t> d(64);
             d[63] = 0x80;
             return d;
         }(),
         {511, 1, I, U},
         1,
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t data[64] = {};
        std::memcpy(data, c.data.data(), c.data.size());
        const BitField f(c.layout);
        EXPECT_EQ(f.bits(data), c.bits);
        EXPECT_EQ(f.bytes_needed(), c.bytes_needed);
        EXPECT_FALSE(f.fits(static_cast<std::uint8_t>(c.bytes_needed - 1)));
        EXPECT_TRUE(f.fits(static_cast<std::uint8_t>(c.bytes_needed)));
    }
}

TEST(BitField, FloatsAndScaling)
{
    std::uint8_t data[64] = {};
    const float f = -12.625f;
    std::uint32_t fb;
    std::memcpy(&fb, &f, 4);
    for (int i = 0; i < 4; ++i) { // little endian at byte 1, big endian at byte 5
        data[1 + i] = static_cast<std::uint8_t>(fb >> (8 * i));
        data[5 + i] = static_cast<std::uint8_t>(fb >> (8 * (3 - i)));
    }
    EXPECT_EQ(BitField({8, 32, ByteOrder::Intel, ValueType::Float32})
                  .raw(BitField({8, 32, ByteOrder::Intel, ValueType::Float32}).bits(data)),
              -12.625);
    const BitField be({47, 32, ByteOrder::Motorola, ValueType::Float32, 2, 1});
    EXPECT_EQ(be.raw(be.bits(data)), -12.625);
    EXPECT_EQ(be.physical(be.bits(data)), -24.25);

    const double d = 6.02214076e23;
    std::uint64_t db;
    std::memcpy(&db, &d, 8);
    std::memset(data, 0, sizeof data);
    for (int i = 0; i < 8; ++i)
        data[8 + i] = static_cast<std::uint8_t>(db >> (8 * i));
    const BitField df({64, 64, ByteOrder::Intel, ValueType::Float64});
    EXPECT_EQ(df.raw(df.bits(data)), d);

    const BitField scaled({0, 8, ByteOrder::Intel, ValueType::Signed, 0.5, -40});
    data[0] = 0xF0; // -16
    EXPECT_EQ(scaled.physical(scaled.bits(data)), -48);
}

TEST(BitField, RejectsLayoutsThatNoFrameHolds)
{
    struct Case {
        SignalLayout layout;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, ByteOrder::Intel, ValueType::Unsigned}, "Signal length 0 is outside 1..64"},
        {{0, 65, ByteOrder::Intel, ValueType::Unsigned}, "Signal length 65 is outside 1..64"},
        {{0, 16, ByteOrder::Intel, ValueType::Float32}, "A float signal is 32 bits long, not 16"},
        {{0, 32, ByteOrder::Intel, ValueType::Float64}, "A double signal is 64 bits long, not 32"},
        {{500, 16, ByteOrder::Intel, ValueType::Unsigned},
         "Signal at start bit 500 with length 16 reaches past the 64th byte"},
        {{505, 16, ByteOrder::Motorola, ValueType::Unsigned},
         "Signal at start bit 505 with length 16 reaches past the 64th byte"},
    };
    for (const Case& c : cases) {
        try {
            BitField f(c.layout);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

} // namespace
} // namespace tvr
