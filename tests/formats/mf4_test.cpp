// MF4: the two files of a commercial logger read as their first records decode by hand, files written
// here read back as written, and a killed recording reads up to its last whole block.
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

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

} // namespace
} // namespace tvr
