#include "core/formats/asc/asc_lines.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tvr {
namespace {

Frame frame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes, std::uint16_t flags = 0,
            std::uint8_t bus = 0, std::uint64_t time = 0)
{
    Frame f{};
    f.id = id;
    for (std::uint8_t b : bytes)
        f.data[f.length++] = b;
    f.flags = flags;
    f.bus = bus;
    f.time = time;
    return f;
}

Frame with_length(Frame f, std::uint8_t length)
{
    f.length = length;
    return f;
}

Frame counting(std::uint32_t id, std::uint8_t length, std::uint16_t flags, std::uint64_t time)
{
    Frame f = frame(id, {}, flags, 0, time);
    f.length = length;
    for (int i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(i);
    return f;
}

Frame lin(std::uint8_t bus, std::uint8_t id, std::uint8_t pid, std::uint8_t checksum, std::uint8_t type,
          std::uint8_t errors, std::initializer_list<std::uint8_t> bytes, std::uint64_t time)
{
    Frame f = frame(id, bytes, LIN, bus, time);
    f.pid = pid;
    f.checksum = checksum;
    f.checksum_type = type;
    f.errors = errors;
    return f;
}

using testing::failure_text;

TEST(Asc, FrameLines)
{
    Frame tx_field = frame(0x7E8, {0xAA});
    tx_field.tx = true; // the bool alone marks a transmitted frame
    const std::uint64_t t12 = 12345 * 4;
    struct Case {
        Frame frame;
        const char* line;
    };
    const Case cases[] = {
        {frame(0x123, {1, 2, 3}, 0, 0, t12), "12.345000 1 123 Rx d 3 01 02 03\r\n"},
        {frame(0x18FEF100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, Extended | Tx, 1, t12),
         "12.345000 2 18FEF100x Tx d 8 11 22 33 44 55 66 77 88\r\n"},
        {with_length(frame(0x7DF, {}, RTR, 0, 4000), 8), "1.000000 1 7DF Rx r 8\r\n"},
        {counting(0x1A0, 12, FD | BRS, 123456 * 4),
         "123.456000 CANFD 1 Rx 1A0 1 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 3000 0 0 0 0 0\r\n"},
        {lin(0, 0x3C, 0x3C, 0x7D, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 98765),
         "// NELVAR_LIN 24.691250 0 3c 27d3c 8 01 02 03 04 05 06 07 08\r\n"},
        // A data frame without payload keeps the space before the (empty) payload.
        {frame(0x10, {}), "0.000000 1 10 Rx d 0 \r\n"},
        {frame(0x123, {0xFF}, Extended, 2), "0.000000 3 123x Rx d 1 FF\r\n"},
        {tx_field, "0.000000 1 7E8 Tx d 1 AA\r\n"},
        {frame(0x5, {}, FD | BRS | ESI | Tx | Extended, 2),
         "0.000000 CANFD 3 Tx 5x 1 1 0 0  0 0 7000 0 0 0 0 0\r\n"},
        {counting(0x7FF, 8, FD | ESI, 0),
         "0.000000 CANFD 1 Rx 7FF 0 1 8 8 00 01 02 03 04 05 06 07 0 0 5000 0 0 0 0 0\r\n"},
        {lin(1, 0x11, 0x11, 0, 1, 0x10, {}, 0), "// NELVAR_LIN 0.000000 1 11 10010011 0 \r\n"},
        {lin(1, 0x00, 0x00, 0, 0, 0, {0xAB}, 0), "// NELVAR_LIN 0.000000 1 0 0 1 AB\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asc(c.frame, 4000), c.line);
}

// Times are written as exact decimals at every magnitude, rounded half up to the microsecond.
TEST(Asc, TimesAreExactDecimals)
{
    struct Case {
        std::uint64_t time;
        std::uint32_t rate;
        const char* seconds;
    };
    const Case cases[] = {
        {17'999'999'999'999'999'000ull, 1'000'000'000, "17999999999.999999"}, // beyond a double's digits
        {17'999'999'999'999'999ull, 1'000'000, "17999999999.999999"},
        {1'000'000'500, 1'000'000'000, "1.000001"}, // a tie rounds up
        {1'000'000'499, 1'000'000'000, "1.000000"},
        {999'999'500, 1'000'000'000, "1.000000"}, // carried into the whole seconds
        {98765, 4000, "24.691250"},
        {2, 3, "0.666667"},
        {~std::uint64_t{0}, 4'294'967'295u, "4294967297.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asc(frame(0x1, {}, 0, 0, c.time), c.rate), std::string(c.seconds) + " 1 1 Rx d 0 \r\n");
        EXPECT_EQ(asc_marker({0, c.time, 1}, c.rate),
                  "// NELVAR_MARKER " + std::string(c.seconds) + " 1\r\n");
        EXPECT_EQ(asc_error_frame_line(c.time, 0, c.rate), std::string(c.seconds) + " 1 ErrorFrame\r\n");
    }
}

TEST(Asc, FdLengthCodes)
{
    const std::pair<std::uint8_t, char> cases[] = {{0, '0'},  {8, '8'},  {12, '9'}, {16, 'A'}, {20, 'B'},
                                                   {24, 'C'}, {32, 'D'}, {48, 'E'}, {64, 'F'}};
    for (auto [length, dlc] : cases) {
        const std::string line = asc(counting(0x1, length, FD, 0), 4000);
        const std::string fields =
            "0.000000 CANFD 1 Rx 1 0 0 " + std::string(1, dlc) + " " + std::to_string(length) + " ";
        EXPECT_EQ(line.substr(0, fields.size()), fields) << int(length);
        if (length == 64) {
            EXPECT_NE(line.find(" 3E 3F 0 0 1000 0 0 0 0 0\r\n"), std::string::npos);
        }
    }
}

TEST(Asc, Failures)
{
    Frame bad_lin = frame(0x3C, {1}, LIN, 2);
    Frame good = frame(0x123, {1});
    EXPECT_EQ(failure_text([&] { asc(bad_lin, 0); }), "Timestamp rate must be positive");
    EXPECT_EQ(failure_text([&] { asc(good, 0); }), "Timestamp rate must be positive");
    EXPECT_EQ(failure_text([&] { asc(bad_lin, 4000); }), "Invalid LIN frame");
    EXPECT_EQ(failure_text([&] { asc(with_length(good, 9), 4000); }), "Invalid classic CAN flags/length");

    std::string out = "kept\r\n";
    EXPECT_EQ(failure_text([&] { append_asc(out, bad_lin, 4000); }), "Invalid LIN frame");
    EXPECT_EQ(out, "kept\r\n");
    append_asc(out, good, 4000);
    EXPECT_EQ(out, "kept\r\n0.000000 1 123 Rx d 1 01\r\n");
}

TEST(Asc, MarkerLines)
{
    EXPECT_EQ(asc_marker({7, 200000, 2}, 4000), "// NELVAR_MARKER 50.000000 2\r\n");
    EXPECT_EQ(asc_marker({0, 4000, 1}, 4000), "// NELVAR_MARKER 1.000000 1\r\n");
    EXPECT_EQ(asc_marker({0, 0, 3}, 4000), "// NELVAR_MARKER 0.000000 3\r\n");
    EXPECT_EQ(failure_text([] { asc_marker({0, 0, 0}, 4000); }), "Invalid marker event");
    EXPECT_EQ(failure_text([] { asc_marker({0, 0, 4}, 4000); }), "Invalid marker event");
    EXPECT_EQ(failure_text([] { asc_marker({0, 0, 1}, 0); }), "Invalid marker event");
}

TEST(Asc, HeaderCaptureStopAndNoteLines)
{
    EXPECT_EQ(asc_export_header,
              "base hex timestamps absolute\r\nno internal events logged\r\n"
              "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n");
    EXPECT_EQ(asc_recording_header,
              "base hex timestamps absolute\r\nno internal events logged\r\n"
              "// Nelvar continuous recording; session timestamps retained across parts\r\n");
    EXPECT_EQ(asc_capture_line(true, 0), "// NELVAR_CAPTURE 1 0\r\n");
    EXPECT_EQ(asc_capture_line(false, 4294967295u), "// NELVAR_CAPTURE 0 4294967295\r\n");
    EXPECT_EQ(asc_stop_line("USB device disconnected"), "// NELVAR_STOP USB device disconnected\r\n");
    EXPECT_EQ(asc_stop_line(""), "");
    EXPECT_EQ(asc_note_line("hello"), "// hello\r\n");
}

// Trace text never follows the user's locale: a comma-decimal locale must not change a line.
TEST(Asc, IgnoresCommaDecimalLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
#ifdef TVR_TEST_LOCPATH
    // The build compiles a comma-decimal locale of its own; glibc looks here before the system's.
    setenv("LOCPATH", TVR_TEST_LOCPATH, 1);
#endif
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        std::setlocale(LC_ALL, before.c_str());
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    const std::string classic = asc(frame(0x123, {1, 2, 3}, 0, 0, 12345 * 4), 4000);
    const std::string huge = asc(frame(0x1, {}, 0, 0, ~std::uint64_t{0}), 1);
    const std::string marker = asc_marker({0, 6, 1}, 4000);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(classic, "12.345000 1 123 Rx d 3 01 02 03\r\n") << chosen;
    EXPECT_EQ(huge, "18446744073709551615.000000 1 1 Rx d 0 \r\n") << chosen;
    EXPECT_EQ(marker, "// NELVAR_MARKER 0.001500 1\r\n") << chosen;
}

} // namespace
} // namespace tvr
