#include "core/frame.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace tvr {
namespace {

Frame payload(std::initializer_list<std::uint8_t> bytes, std::uint16_t flags = 0)
{
    Frame f{};
    for (std::uint8_t b : bytes)
        f.data[f.length++] = b;
    f.flags = flags;
    return f;
}

TEST(DataText, Bases)
{
    const Frame f = payload({0x01, 0xAB, 0x00});
    EXPECT_EQ(data_text(f, 16), "01 AB 00");
    EXPECT_EQ(data_text(f, 10), "1 171 0");
    EXPECT_EQ(data_text(f, 2), "00000001 10101011 00000000");
    // Anything but 10 and 2 is hexadecimal.
    EXPECT_EQ(data_text(f, 8), "01 AB 00");
    EXPECT_EQ(data_text(f, 0), "01 AB 00");
    EXPECT_EQ(data_text(payload({0x0A, 0xFF}), 10), "10 255");
}

TEST(DataText, EmptyAndFullPayloads)
{
    Frame remote = payload({1, 2, 3, 4, 5, 6, 7, 8}, RTR);
    Frame empty{};
    for (int base : {16, 10, 2}) {
        EXPECT_EQ(data_text(remote, base), "") << base;
        EXPECT_EQ(data_text(empty, base), "") << base;
    }

    Frame fd{};
    fd.flags = FD;
    fd.length = 64;
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        fd.data[i] = static_cast<std::uint8_t>(0xC0 + i);
        char group[4];
        std::snprintf(group, sizeof group, "%02X", 0xC0 + i);
        if (i)
            expected += ' ';
        expected += group;
    }
    EXPECT_EQ(data_text(fd, 16), expected);

    // Bytes beyond the length are never payload.
    Frame short_frame = payload({0x11});
    short_frame.data[1] = 0x22;
    EXPECT_EQ(data_text(short_frame, 16), "11");
}

TEST(LinPid, ParityBits)
{
    const std::pair<unsigned, unsigned> cases[] = {
        {0x00, 0x80}, {0x01, 0xC1}, {0x3C, 0x3C}, {0x3D, 0x7D},
        {0x10, 0x50}, {0x11, 0x11}, {0x20, 0x20}, {0x7C, 0x3C}, // bits above bit 5 are ignored
    };
    for (auto [id, pid] : cases)
        EXPECT_EQ(lin_pid(id), pid) << std::hex << id;
}

TEST(LinErrors, WordsInBitOrder)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, ""},
        {0x12, "Checksum, No response"},
        {0xC0, ""}, // bits 6 and 7 have no words
        {0x3F, "PID parity, Checksum, UART, Length, No response, Sync"},
        {0xA1, "PID parity, Sync"},
    };
    for (auto [bits, words] : cases) {
        Frame f{};
        f.errors = bits;
        EXPECT_EQ(lin_errors(f), words) << int(bits);
    }
}

std::string seconds(std::uint64_t time, std::uint32_t rate)
{
    std::string out;
    append_seconds(out, time, rate);
    return out;
}

std::string printf_seconds(std::uint64_t time, std::uint32_t rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(time) / rate);
    return text;
}

TEST(Seconds, SixDecimals)
{
    struct Case {
        std::uint64_t time;
        std::uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {600, 4000, "0.150000"},
        {0, 4000, "0.000000"},
        {98765, 4000, "24.691250"},
        {1, 128, "0.007812"}, // exact tie 0.0078125 rounds to even
        {3, 128, "0.023438"}, // exact tie 0.0234375 rounds to even
        {1, 3, "0.333333"},
        {2, 3, "0.666667"},
        {1, 4000000000u, "0.000000"},
        {std::numeric_limits<std::uint64_t>::max(), 1, "18446744073709551616.000000"},
        {(std::uint64_t{1} << 63) + 4000, 4000, "2305843009213695.000000"}, // above 2^63: still positive
        {(std::uint64_t{1} << 32) * 4000, 4000, "4294967296.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seconds(c.time, c.rate), c.text) << c.time << " / " << c.rate;
}

// The digit code must round exactly as the C library does, across magnitudes and at ties.
TEST(Seconds, AgreesWithCLibrary)
{
    std::mt19937_64 random(20261222);
    const std::uint32_t rates[] = {1, 3, 128, 1000, 4000, 32768, 1000000, 80000000, 4294967295u};
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t rate = rates[i % std::size(rates)];
        const int bits = 1 + static_cast<int>(random() % 64);
        const std::uint64_t time = random() >> (64 - bits);
        ASSERT_EQ(seconds(time, rate), printf_seconds(time, rate)) << time << " / " << rate;
    }
    // Every exact tie between microseconds at a binary rate.
    for (std::uint64_t time = 0; time < 4096; ++time)
        ASSERT_EQ(seconds(time, 1u << 21), printf_seconds(time, 1u << 21)) << time;
}

} // namespace
} // namespace tvr

namespace tvr {
namespace {

TEST(CountedKind, OneTakesTheSingular)
{
    const struct {
        std::uint64_t n;
        const char* phrase;
        const char* text;
    } cases[] = {
        {1, "frames on channel 5", "1 frame on channel 5"},
        {2, "frames on channel 5", "2 frames on channel 5"},
        {1, "LIN frames on channel can3", "1 LIN frame on channel can3"},
        {1, "statistics objects", "1 statistics object"},
        {1, "status lines", "1 status line"},
        {1, "lines of unknown types", "1 line of unknown types"},
        {1, "markers of other tools", "1 marker of other tools"},
        {1, "frames timed before the output's start", "1 frame timed before the output's start"},
        {1, "capture facts", "1 capture fact"},
        {1, "markers", "1 marker"},
        {0, "markers", "0 markers"},
        {1, "statistics", "1 statistics"}, // no plural s to take away
    };
    for (const auto& c : cases)
        EXPECT_EQ(counted_kind(c.n, c.phrase), c.text) << c.phrase;
}

} // namespace
} // namespace tvr
