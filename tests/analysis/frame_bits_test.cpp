// Frame lengths on the bus: worked frames counted by hand, then every kind of frame against a plain
// bit-by-bit model that writes the frame out field by field, computes its CRC and stuffs it.
#include "analysis/frame_bits.h"
#include "core/frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tvr {
namespace {

Frame can(std::uint32_t id, std::uint16_t flags, std::vector<std::uint8_t> data)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.length = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        f.data[i] = data[i];
    return f;
}

// Hand counts, each written out in the comment.
TEST(FrameBits, WorkedFrames)
{
    struct Case {
        const char* name;
        Frame frame;
        FrameBits bits;
    };
    const Case cases[] = {
        // SOF, identifier 0, RTR, IDE, r0 and DLC 0 are 19 zero bits; their CRC is 0, 15 more zeros.
        // 34 zeros take a stuff bit after every fifth: 6. 34 + 6 + 13 after the CRC = 53.
        {"classic base, all zero", can(0, 0, {}), {53, 0, 6}},
        // CAN FD base, identifier 0, no data, no bit-rate switch: SOF, 11 identifier bits, RRS, IDE are
        // 14 zeros (stuff bits after 5 and 10), FDF 1, then res, BRS, ESI, DLC 0000: 7 zeros (a stuff
        // bit after 5). 22 + 3 + stuff count 4 + CRC 17 + 6 fixed stuff bits + 13 = 65, all nominal.
        {"FD base, no data, no switch", can(0, FD, {}), {65, 0, 9}},
        // The same with BRS: 14 zeros (2 stuff bits), FDF 1, res 0, BRS 1 close the nominal part:
        // 17 + 2 + 13 = 32. ESI and DLC are 5 zeros after a one: a stuff bit. 5 + 1 + 4 + 17 + 6 = 33.
        {"FD base, no data, switched", can(0, FD | BRS, {}), {32, 33, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bits, frame_bits(c.frame));
    }
}

TEST(FrameBits, UnstuffedLengthsAreTheKnownOnes)
{
    // Alternating data keeps stuffing rare; the lengths without stuff bits are the textbook 111 and 131
    // (8 data bytes, interframe space included).
    const Frame base = can(0x555, 0, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55});
    const Frame extended = can(0x15555555, Extended, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55});
    EXPECT_EQ(111, frame_bits(base).nominal - frame_bits(base).stuff);
    EXPECT_EQ(131, frame_bits(extended).nominal - frame_bits(extended).stuff);
}

// The frame written out bit by bit, as the layout in frame_bits.h lists the fields.
struct Model {
    std::vector<int> bits;
    void put(std::uint64_t value, unsigned count)
    {
        for (unsigned k = count; k-- > 0;)
            bits.push_back(static_cast<int>((value >> k) & 1));
    }
};

unsigned crc15_bitwise(const std::vector<int>& bits)
{
    unsigned crc = 0;
    for (int b : bits) {
        const unsigned next = static_cast<unsigned>(b) ^ ((crc >> 14) & 1);
        crc = (crc << 1) & 0x7FFF;
        if (next)
            crc ^= 0x4599;
    }
    return crc;
}

// Stuff bits a run of bits gets: after five equal bits, one of the other value, which counts on.
unsigned stuff_count(const std::vector<int>& bits)
{
    unsigned stuffed = 0, run = 0;
    int last = 1;
    for (int b : bits) {
        run = b == last ? run + 1 : 1;
        last = b;
        if (run == 5) {
            ++stuffed;
            last = !last;
            run = 1;
        }
    }
    return stuffed;
}

FrameBits model_bits(const Frame& f)
{
    const bool ext = f.flags & Extended, fd = f.flags & FD, brs = f.flags & BRS;
    const unsigned dlc = length_code(f);
    const unsigned length = (f.flags & RTR) ? 0 : code_length(static_cast<std::uint8_t>(dlc), fd);
    Model m;
    m.put(0, 1); // SOF
    if (ext) {
        m.put(f.id >> 18, 11);
        m.put(1, 1); // SRR
        m.put(1, 1); // IDE
        m.put(f.id & 0x3FFFF, 18);
    } else {
        m.put(f.id, 11);
    }
    FrameBits out;
    if (!fd) {
        m.put((f.flags & RTR) ? 1 : 0, 1);
        if (!ext)
            m.put(0, 1);       // IDE
        m.put(0, ext ? 2 : 1); // r1 r0 or r0
        m.put(dlc, 4);
        for (unsigned i = 0; i < length; ++i)
            m.put(f.data[i], 8);
        m.put(crc15_bitwise(m.bits), 15);
        out.stuff = static_cast<std::uint16_t>(stuff_count(m.bits));
        out.nominal = static_cast<std::uint16_t>(m.bits.size() + out.stuff + 13);
        return out;
    }
    m.put(0, 1); // RRS
    if (!ext)
        m.put(0, 1); // IDE
    m.put(1, 1);     // FDF
    m.put(0, 1);     // res
    m.put(brs, 1);
    const std::size_t nominal_end = m.bits.size();
    const unsigned nominal_stuff = stuff_count(m.bits);
    m.put((f.flags & ESI) ? 1 : 0, 1);
    m.put(dlc, 4);
    for (unsigned i = 0; i < length; ++i)
        m.put(f.data[i], 8);
    const unsigned all_stuff = stuff_count(m.bits);
    const unsigned crc = length <= 16 ? 17 : 21;
    const unsigned fixed = length <= 16 ? 6 : 7;
    const unsigned nominal = static_cast<unsigned>(nominal_end) + nominal_stuff + 13;
    const unsigned data =
        static_cast<unsigned>(m.bits.size() - nominal_end) + (all_stuff - nominal_stuff) + 4 + crc + fixed;
    out.stuff = static_cast<std::uint16_t>(all_stuff + fixed);
    out.nominal = static_cast<std::uint16_t>(brs ? nominal : nominal + data);
    out.data = static_cast<std::uint16_t>(brs ? data : 0);
    return out;
}

TEST(FrameBits, EveryKindOfFrameMatchesTheBitModel)
{
    std::mt19937 random(25);
    const std::uint16_t kinds[] = {
        0, Extended, RTR, Extended | RTR, FD, FD | Extended, FD | BRS, FD | BRS | Extended, FD | BRS | ESI};
    for (std::uint16_t kind : kinds) {
        for (int n = 0; n < 3000; ++n) {
            Frame f{};
            f.flags = kind;
            f.id = random() & ((kind & Extended) ? 0x1FFFFFFF : 0x7FF);
            // Every length, those between the CAN FD steps and past the end too.
            f.length = static_cast<std::uint8_t>((kind & FD) ? random() % 70 : random() % 11);
            // Runs of equal bytes make long runs of equal bits, where stuffing is hardest; bytes past the
            // length are left as they are, which must not count.
            const unsigned style = random() % 4;
            for (unsigned i = 0; i < sizeof f.data; ++i)
                f.data[i] = style == 0   ? static_cast<std::uint8_t>(random())
                            : style == 1 ? 0x00
                            : style == 2 ? 0xFF
                                         : static_cast<std::uint8_t>(random() % 2 ? 0 : random());
            SCOPED_TRACE(testing::Message()
                         << "flags " << kind << " id " << f.id << " length " << int{f.length});
            ASSERT_EQ(model_bits(f), frame_bits(f));
        }
    }
}

TEST(FrameBits, CrcMatchesTheBitwiseCrc)
{
    std::mt19937 random(7);
    for (int n = 0; n < 500; ++n) {
        Frame f{};
        f.flags = (n & 1) ? Extended : 0;
        f.id = random() & ((f.flags & Extended) ? 0x1FFFFFFF : 0x7FF);
        f.length = static_cast<std::uint8_t>(random() % 9);
        for (unsigned i = 0; i < f.length; ++i)
            f.data[i] = static_cast<std::uint8_t>(random());
        Model m;
        m.put(0, 1);
        if (f.flags & Extended) {
            m.put(f.id >> 18, 11);
            m.put(3, 2);
            m.put(f.id & 0x3FFFF, 18);
            m.put(0, 3);
        } else {
            m.put(f.id, 11);
            m.put(0, 3);
        }
        m.put(f.length, 4);
        for (unsigned i = 0; i < f.length; ++i)
            m.put(f.data[i], 8);
        ASSERT_EQ(crc15_bitwise(m.bits), can_crc15(f));
    }
}

TEST(FrameBits, LengthCodesRoundUpBetweenFdSteps)
{
    Frame f{};
    f.flags = FD;
    const std::pair<std::uint8_t, std::uint8_t> codes[] = {{8, 8},   {12, 9},  {13, 10},
                                                           {20, 11}, {33, 14}, {64, 15}};
    for (auto [length, code] : codes) {
        f.length = length;
        EXPECT_EQ(code, length_code(f)) << int{length};
    }
    EXPECT_EQ(64u, code_length(15, true));
    EXPECT_EQ(8u, code_length(15, false));
}

TEST(FrameBits, LinFrameIsHeaderAndTenBitsAByte)
{
    Frame f{};
    f.flags = LIN;
    f.length = 8;
    EXPECT_EQ((FrameBits{124, 0, 0}), frame_bits(f));
}

} // namespace
} // namespace tvr
