#include "core/formats/candump/candump_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvr {
namespace {

std::vector<std::uint8_t> bytes(const Frame& f)
{
    return {f.data, f.data + ((f.flags & RTR) ? 0 : f.length)};
}

struct LineCase {
    const char* name;
    const char* line;
    CandumpLine kind;
    std::uint64_t ns = 0;
    const char* channel = "";
    std::uint32_t id = 0;
    std::uint16_t flags = 0;
    unsigned length = 0;
    std::vector<std::uint8_t> data = {};
};

// Lines as candump, canplayer's sources, python-can and hand editing produce them.
const LineCase line_cases[] = {
    {"classic",
     "(1766400000.123456) can0 123#0102",
     CandumpLine::frame,
     1766400000123456000,
     "can0",
     0x123,
     0,
     2,
     {1, 2}},
    {"no_bytes",
     "(1766400000.000001) can1 7FF#",
     CandumpLine::frame,
     1766400000000001000,
     "can1",
     0x7FF,
     0,
     0,
     {}},
    {"extended",
     "(1.5) vcan0 18FEF100#1122334455667788",
     CandumpLine::frame,
     1500000000,
     "vcan0",
     0x18FEF100,
     Extended,
     8,
     {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    // asc2log of can-utils 2020.11 writes a whole second carried late as seven decimals.
    {"carried_second",
     "(1799028862.1000000) can0 7FF#",
     CandumpLine::frame,
     1799028863000000000,
     "can0",
     0x7FF,
     0,
     0,
     {}},
    {"seven_decimals", "(1.2000000) can0 7FF#", CandumpLine::frame, 1200000000, "can0", 0x7FF, 0, 0, {}},
    {"extended_small_id", "(0.000000) can0 00000123#", CandumpLine::frame, 0, "can0", 0x123, Extended, 0, {}},
    {"remote",
     "(1766400000.123456) can0 7DF#R",
     CandumpLine::frame,
     1766400000123456000,
     "can0",
     0x7DF,
     RTR,
     0,
     {}},
    {"remote_length", "(1.000000) can0 7DF#R8", CandumpLine::frame, 1000000000, "can0", 0x7DF, RTR, 8, {}},
    {"remote_lower_case",
     "(1.000000) can0 7df#r3",
     CandumpLine::frame,
     1000000000,
     "can0",
     0x7DF,
     RTR,
     3,
     {}},
    {"fd_brs",
     "(2.000000) can0 1A0##1000102030405060708090A0B",
     CandumpLine::frame,
     2000000000,
     "can0",
     0x1A0,
     FD | BRS,
     12,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"fd_brs_esi_extended",
     "(2.000000) can2 18DAF110##3AABB",
     CandumpLine::frame,
     2000000000,
     "can2",
     0x18DAF110,
     Extended | FD | BRS | ESI,
     2,
     {0xAA, 0xBB}},
    {"fd_format_bit_only",
     "(2.000000) can0 123##4",
     CandumpLine::frame,
     2000000000,
     "can0",
     0x123,
     FD,
     0,
     {}},
    {"dotted_bytes",
     "(3.000000) can0 123#11.22.33",
     CandumpLine::frame,
     3000000000,
     "can0",
     0x123,
     0,
     3,
     {0x11, 0x22, 0x33}},
    {"dlc_above_8",
     "(3.000000) can0 123#1122334455667788_C",
     CandumpLine::frame,
     3000000000,
     "can0",
     0x123,
     0,
     8,
     {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    {"tabs_spaces_crlf",
     "  (4.25)\tcan0   123#0A0b  \r",
     CandumpLine::frame,
     4250000000,
     "can0",
     0x123,
     0,
     2,
     {0x0A, 0x0B}},
    {"sent", "(5.000000) can0 123#01 T", CandumpLine::frame, 5000000000, "can0", 0x123, Tx, 1, {1}},
    {"received", "(5.000000) can0 123#01 R", CandumpLine::frame, 5000000000, "can0", 0x123, 0, 1, {1}},
    {"nanoseconds", "(6.123456789) can0 123#", CandumpLine::frame, 6123456789, "can0", 0x123, 0, 0, {}},
    {"error_frame",
     "(7.000000) can0 20000080#0000000000000000",
     CandumpLine::error_frame,
     7000000000,
     "can0",
     0x80,
     0,
     8,
     {0, 0, 0, 0, 0, 0, 0, 0}},
    // python-can writes an error frame without its bytes.
    {"error_frame_no_bytes",
     "(7.5) vcan0 20000080#",
     CandumpLine::error_frame,
     7500000000,
     "vcan0",
     0x80,
     0,
     0,
     {}},
    {"error_frame_sent_with_details",
     "(7.000000) can1 2000028C#0008840A00001020 T",
     CandumpLine::error_frame,
     7000000000,
     "can1",
     0x28C,
     Tx,
     8,
     {0, 0x08, 0x84, 0x0A, 0, 0, 0x10, 0x20}},
    {"error_frame_nine_bytes", "(1.0) can0 20000080#000000000000000000", CandumpLine::malformed},
    {"error_frame_remote_bit", "(1.0) can0 60000080#00", CandumpLine::malformed},
    {"blank", "  \t\r", CandumpLine::blank, 0, "", 0, 0, 0, {}},
    {"empty", "", CandumpLine::blank, 0, "", 0, 0, 0, {}},
    {"standard_id_too_large", "(1.0) can0 800#01", CandumpLine::malformed},
    {"odd_digits", "(1.0) can0 123#010", CandumpLine::malformed},
    {"nine_classic_bytes", "(1.0) can0 123#010203040506070809", CandumpLine::malformed},
    {"fd_length_between_codes", "(1.0) can0 123##0010203040506070809", CandumpLine::malformed},
    {"remote_nine", "(1.0) can0 123#R9", CandumpLine::malformed},
    {"nine_id_digits", "(1.0) can0 123456789#01", CandumpLine::malformed},
    {"id_too_large", "(1.0) can0 40000123#01", CandumpLine::malformed},
    {"no_hash", "(1.0) can0 123", CandumpLine::malformed},
    {"no_frame", "(1.0) can0", CandumpLine::malformed},
    {"time_not_closed", "(1.0 can0 123#01", CandumpLine::malformed},
    {"time_not_digits", "(abc) can0 123#01", CandumpLine::malformed},
    {"no_time", "can0 123#01", CandumpLine::malformed},
    {"unknown_suffix", "(1.0) can0 123#01 X", CandumpLine::malformed},
    {"two_suffixes", "(1.0) can0 123#01 T R", CandumpLine::malformed},
    {"bad_fd_flags", "(1.0) can0 123##G00", CandumpLine::malformed},
    {"huge_time", "(999999999999.0) can0 123#01", CandumpLine::malformed},
};

TEST(CandumpLines, RealWorldVariants)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        CandumpRecord r;
        CandumpLine kind = parse_candump_line(c.line, r);
        ASSERT_EQ(kind, c.kind);
        if (kind == CandumpLine::malformed || kind == CandumpLine::blank)
            continue;
        EXPECT_EQ(r.ns, c.ns);
        EXPECT_EQ(r.channel, c.channel);
        if (kind == CandumpLine::frame) {
            EXPECT_EQ(r.frame.id, c.id);
            EXPECT_EQ(r.frame.flags, c.flags);
            EXPECT_EQ(r.frame.tx, (c.flags & Tx) != 0);
            EXPECT_NO_THROW(validate(r.frame));
        } else {
            EXPECT_EQ(r.error_class, c.id);
            EXPECT_EQ(r.frame.is_tx(), (c.flags & Tx) != 0);
        }
        EXPECT_EQ(r.frame.length, c.length);
        EXPECT_EQ(bytes(r.frame), c.data);
    }
}

std::string written(std::uint64_t ns, std::string_view channel, const Frame& f)
{
    char line[candump_max_line];
    return std::string(line, put_candump_line(line, ns, channel, f));
}

Frame frame(std::uint32_t id, std::uint16_t flags, std::vector<std::uint8_t> data, std::uint8_t length = 0)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.tx = (flags & Tx) != 0;
    f.length = data.empty() ? length : static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        f.data[i] = data[i];
    return f;
}

TEST(CandumpLines, WrittenAsCandumpWritesThem)
{
    EXPECT_EQ(written(1766400000123456000, "can0", frame(0x123, 0, {1, 2})),
              "(1766400000.123456) can0 123#0102\n");
    EXPECT_EQ(written(1000, "can1", frame(0x5, 0, {})), "(0000000000.000001) can1 005#\n");
    // Rounded to the microsecond, like the seconds of the other text formats.
    EXPECT_EQ(written(1'999'999'500, "can0", frame(0x5, 0, {})), "(0000000002.000000) can0 005#\n");
    EXPECT_EQ(written(0, "can0", frame(0x18FEF100, Extended, {0xAB})),
              "(0000000000.000000) can0 18FEF100#AB\n");
    EXPECT_EQ(written(0, "can0", frame(0x7DF, RTR, {}, 8)), "(0000000000.000000) can0 7DF#R8\n");
    EXPECT_EQ(written(0, "can0", frame(0x7DF, RTR, {}, 0)), "(0000000000.000000) can0 7DF#R\n");
    EXPECT_EQ(written(0, "can0", frame(0x1A0, FD | BRS | ESI, {1, 2})),
              "(0000000000.000000) can0 1A0##30102\n");
    EXPECT_EQ(written(0, "can0", frame(0x1A0, FD, {})), "(0000000000.000000) can0 1A0##0\n");
    EXPECT_EQ(written(0, "can0", frame(0x123, Tx, {9})), "(0000000000.000000) can0 123#09 T\n");
}

// With the trace's directions known every line says one, as "candump -x" writes them; a classic DLC of
// 9 to 15 follows its 8 bytes as candump writes it, and both read back.
TEST(CandumpLines, DirectionsOnEveryLineAndLongDlcs)
{
    char line[candump_max_line];
    auto with_directions = [&](const Frame& f) {
        return std::string(line, put_candump_line(line, 1'000'000'000, "can0", f, true));
    };
    Frame nine = frame(0x123, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    nine.dlc = 9;
    Frame remote = frame(0x7DF, RTR | Tx, {}, 8);
    remote.dlc = 15;
    struct Case {
        Frame frame;
        const char* line;
    };
    const Case cases[] = {
        {frame(0x123, 0, {1, 2}), "(0000000001.000000) can0 123#0102 R\n"},
        {frame(0x123, Tx, {1, 2}), "(0000000001.000000) can0 123#0102 T\n"},
        {frame(0x1A0, FD | BRS, {1}), "(0000000001.000000) can0 1A0##101 R\n"},
        {nine, "(0000000001.000000) can0 123#1122334455667788_9 R\n"},
        {remote, "(0000000001.000000) can0 7DF#R8_F T\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(with_directions(c.frame), c.line);
        CandumpRecord r;
        ASSERT_EQ(parse_candump_line(c.line, r), CandumpLine::frame) << c.line;
        EXPECT_TRUE(r.has_direction);
        EXPECT_EQ(r.frame.dlc, c.frame.dlc) << c.line;
        EXPECT_EQ(r.frame.is_tx(), c.frame.is_tx()) << c.line;
        EXPECT_EQ(with_directions(r.frame), c.line);
    }
    EXPECT_EQ(written(1'000'000'000, "can0", nine), "(0000000001.000000) can0 123#1122334455667788_9\n");
    ErrorFrameEvent e;
    EXPECT_EQ(std::string(line, put_candump_error_line(line, 0, "can0", e, true)),
              "(0000000000.000000) can0 20000080#0000000000000000 R\n");
    // "_0".."_8" say no more than the length; a length code on fewer than 8 bytes is refused as the
    // frame model cannot hold it.
    CandumpRecord r;
    ASSERT_EQ(parse_candump_line("(1.0) can0 123#1122334455667788_8", r), CandumpLine::frame);
    EXPECT_EQ(r.frame.dlc, 0u);
    Frame short_code = frame(0x123, 0, {1});
    short_code.dlc = 9;
    EXPECT_THROW(written(0, "can0", short_code), std::runtime_error);
    Frame fd_code = frame(0x123, FD, {1, 2, 3, 4, 5, 6, 7, 8});
    fd_code.dlc = 9;
    EXPECT_THROW(written(0, "can0", fd_code), std::runtime_error);
}

TEST(CandumpLines, ErrorFramesWrittenAsCandumpWritesThem)
{
    char line[candump_max_line];
    ErrorFrameEvent e;
    EXPECT_EQ(std::string(line, put_candump_error_line(line, 1'000'000'000, "can0", e)),
              "(0000000001.000000) can0 20000080#0000000000000000\n");
    e.error_class = CanErrProt | CanErrBusError;
    e.data[2] = CanErrProtForm;
    e.data[3] = 0x0A;
    e.tx = true;
    const std::string text(line, put_candump_error_line(line, 0, "vcan1", e));
    EXPECT_EQ(text, "(0000000000.000000) vcan1 20000088#0000020A00000000 T\n");
    CandumpRecord r;
    ASSERT_EQ(parse_candump_line(text, r), CandumpLine::error_frame);
    EXPECT_EQ(r.error_class, e.error_class);
    EXPECT_EQ(bytes(r.frame), std::vector<std::uint8_t>(e.data, e.data + 8));
    e.bus = 64;
    EXPECT_THROW(put_candump_error_line(line, 0, "can64", e), std::runtime_error);
    e.bus = 0;
    e.error_class = can_error_flag;
    EXPECT_THROW(put_candump_error_line(line, 0, "can0", e), std::runtime_error);
}

TEST(CandumpLines, WriterRefusesWhatTheFormatCannotHold)
{
    Frame lin = frame(0x10, LIN, {1});
    char line[candump_max_line];
    EXPECT_THROW(put_candump_line(line, 0, "can0", lin), std::runtime_error);
    Frame bad = frame(0x800, 0, {1}); // standard id out of range
    EXPECT_THROW(put_candump_line(line, 0, "can0", bad), std::runtime_error);
}

TEST(CandumpLines, EveryWrittenFrameReadsBackTheSame)
{
    const std::uint8_t lengths[] = {0, 1, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    const int flag_sets[] = {0, Extended, RTR, Extended | RTR, FD, FD | BRS, FD | ESI | Extended, Tx | FD};
    for (int flag_bits : flag_sets) {
        const auto flags = static_cast<std::uint16_t>(flag_bits);
        for (std::uint8_t length : lengths) {
            if (!(flags & FD) && length > 8)
                continue;
            Frame f = frame((flags & Extended) ? 0x1ABCDEF0 : 0x7A5, flags, {}, length);
            for (unsigned i = 0; i < length && !(flags & RTR); ++i)
                f.data[i] = static_cast<std::uint8_t>(i * 37 + 1);
            std::string text = written(123'456'789'000, "vcan3", f);
            CandumpRecord r;
            ASSERT_EQ(parse_candump_line(text, r), CandumpLine::frame) << text;
            EXPECT_EQ(r.ns, 123'456'789'000u);
            EXPECT_EQ(r.channel, "vcan3");
            EXPECT_EQ(r.frame.flags, f.flags) << text;
            EXPECT_EQ(r.frame.length, f.length) << text;
            EXPECT_EQ(bytes(r.frame), bytes(f)) << text;
        }
    }
}

// One record read line after line keeps nothing of an earlier line: the payload past the length, and
// the whole payload of a remote request, is zero again.
TEST(CandumpLines, ReusedRecordHoldsNoEarlierBytes)
{
    CandumpRecord r;
    const char* const lines[] = {"(1.0) can0 123##10102030405060708090A0B0C0D0E0F10", "(1.0) can0 123#AA",
                                 "(1.0) can0 123#R8", "(1.0) can0 123#zz", "(1.0) can0 123#"};
    for (const char* line : lines) {
        CandumpLine kind = parse_candump_line(line, r);
        if (kind != CandumpLine::frame)
            continue;
        std::size_t kept = (r.frame.flags & RTR) ? 0 : r.frame.length;
        for (std::size_t i = kept; i < sizeof r.frame.data; ++i)
            ASSERT_EQ(r.frame.data[i], 0) << line << " byte " << i;
    }
}

} // namespace
} // namespace tvr
