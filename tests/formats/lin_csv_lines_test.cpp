/*
 * Checks the CSV text made from single LIN frames: the header, whole rows and the two error
 * messages. One helper builds a frame from the columns under test, another turns a thrown
 * runtime_error into its text, so that both tests compare plain strings.
 */
#include "core/formats/lin_csv/lin_csv_lines.h"
#include "core/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tvr {
namespace {

Frame lin(std::uint8_t bus, std::uint8_t id, std::initializer_list<std::uint8_t> bytes, std::uint8_t checksum,
          std::uint8_t type, std::uint8_t errors, std::uint8_t marks)
{
    Frame f{};
    f.flags = LIN;
    f.bus = bus;
    f.id = id;
    // No parity is worked out, so the pid column repeats the id in each expected row.
    f.pid = id;
    for (std::uint8_t b : bytes)
        f.data[f.length++] = b;
    f.checksum = checksum;
    f.checksum_type = type;
    f.errors = errors;
    f.marker_bits = marks;
    // At the 4000 Hz used for the rows, 98765 / 4000 gives 24.691250 s.
    f.time = 98765;
    return f;
}

std::string failure(const Frame& f, std::uint32_t rate)
{
    try {
        lin_csv(f, rate);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Empty means nothing was thrown, which matches neither expected message.
    return "";
}

TEST(LinCsv, Rows)
{
    EXPECT_EQ(
        lin_csv_header,
        "time_seconds,bus,id_hex,pid_hex,length,data_hex,checksum_hex,checksum_type,errors,marker_bits\r\n");
    struct Case {
        Frame frame;
        const char* row;
    };
    // Error bits 0x21 give two names joined by a comma, hence the quotes; 0xC0 gives none, and
    // checksum types 0 and 4 both read Unknown.
    const Case cases[] = {
        {lin(0, 0x3C, {1, 2, 3, 4, 5, 6, 7, 8}, 0x7D, 2, 0x02, 1),
         "24.691250,0,0x3C,0x3C,8,01 02 03 04 05 06 07 08,0x7D,Enhanced,\"Checksum\",1\r\n"},
        {lin(1, 0x11, {}, 0, 1, 0x10, 0), "24.691250,1,0x11,0x11,0,,0x0,Classic,\"No response\",0\r\n"},
        {lin(0, 0x2A, {0xAB}, 5, 3, 0, 5), "24.691250,0,0x2A,0x2A,1,AB,0x5,Ambiguous,\"\",5\r\n"},
        {lin(0, 0x01, {}, 0xFF, 0, 0x21, 0),
         "24.691250,0,0x1,0x1,0,,0xFF,Unknown,\"PID parity, Sync\",0\r\n"},
        {lin(0, 0x01, {}, 0, 4, 0xC0, 7), "24.691250,0,0x1,0x1,0,,0x0,Unknown,\"\",7\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lin_csv(c.frame, 4000), c.row);
}

TEST(LinCsv, Failures)
{
    Frame bad = lin(2, 0x3C, {}, 0, 1, 0, 0);        // LIN on bus 2
    EXPECT_EQ(failure(bad, 0), "Invalid LIN frame"); // validation comes before the rate test
    EXPECT_EQ(failure(bad, 4000), "Invalid LIN frame");
    EXPECT_EQ(failure(lin(0, 0x3C, {}, 0, 1, 0, 0), 0), "Invalid timestamp rate");
}

} // namespace
} // namespace tvr
