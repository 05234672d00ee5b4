#include "core/formats/trc/trc_lines.h"
#include "core/formats/trc/trc_write.h"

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
    TrcVersion version;
    const char* line;
    TrcLine kind;
    std::uint64_t offset_ns = 0;
    std::uint32_t bus = 0;
    std::uint32_t id = 0;
    std::uint16_t flags = 0;
    unsigned length = 0;
    std::vector<std::uint8_t> data = {};
};

using V = TrcVersion;
using L = TrcLine;

// Lines of each version as PCAN tools and python-can write them.
const LineCase line_cases[] = {
    {"v10_data",
     V::v1_0,
     "     1)      1841      0001  8  00 00 00 00 00 00 00 00  ",
     L::frame,
     1841000000,
     0,
     1,
     0,
     8,
     {0, 0, 0, 0, 0, 0, 0, 0}},
    {"v10_error",
     V::v1_0,
     "     2)      1842      0008  4  ERROR 00 19 08 08 ",
     L::error_frame,
     1842000000,
     0,
     0,
     0,
     5,
     {8, 0, 0x19, 8, 8}},
    {"v10_bus_status", V::v1_0, "     3)      1843  FFFFFFFF  4  00 00 00 04 -- -- -- --  BUSLIGHT ",
     L::status},
    {"v10_remote", V::v1_0, "     4)      1844      0100  3  RTR ", L::frame, 1844000000, 0, 0x100, RTR, 3},
    {"v11_rx",
     V::v1_1,
     "     1)      1059.9  Rx         0300  7  00 00 00 00 04 00 00  ",
     L::frame,
     1059900000,
     0,
     0x300,
     0,
     7,
     {0, 0, 0, 0, 4, 0, 0}},
    {"v11_tx",
     V::v1_1,
     "     3)      1298.9  Tx         0400  2  00 00  ",
     L::frame,
     1298900000,
     0,
     0x400,
     Tx,
     2,
     {0, 0}},
    {"v11_warning", V::v1_1, "     5)      1346.8  Warng  FFFFFFFF  4  00 00 00 04  BUSLIGHT ", L::status},
    {"v11_error",
     V::v1_1,
     "     6)      1349.2  Error      0008  4  00 19 08 08 ",
     L::error_frame,
     1349200000,
     0,
     0,
     0,
     5,
     {8, 0, 0x19, 8, 8}},
    {"v11_remote", V::v1_1, "     7)      1352.7  Rx         0100  3  RTR ", L::frame, 1352700000, 0, 0x100,
     RTR, 3},
    {"v11_extended",
     V::v1_1,
     "     8)      1400.0  Rx     18EFC034  1  AB",
     L::frame,
     1400000000,
     0,
     0x18EFC034,
     Extended,
     1,
     {0xAB}},
    {"v12_bus",
     V::v1_2,
     "     2)      1283.231  1  Rx         0300  7  00 00 00 00 04 00 00  ",
     L::frame,
     1283231000,
     1,
     0x300,
     0,
     7,
     {0, 0, 0, 0, 4, 0, 0}},
    {"v13_reserved",
     V::v1_3,
     "     3)      1298.945 2  Tx        0400 -  2    00 00  ",
     L::frame,
     1298945000,
     2,
     0x400,
     Tx,
     2,
     {0, 0}},
    {"v13_warning", V::v1_3, "     5)      1346.834 1  Warng FFFFFFFF -  4    00 00 00 04  BUSLIGHT ",
     L::status},
    {"v13_error",
     V::v1_3,
     "     6)      1349.222 1  Error     0008 -  4    00 19 08 08 ",
     L::error_frame,
     1349222000,
     1,
     0,
     0,
     5,
     {8, 0, 0x19, 8, 8}},
    {"v13_remote", V::v1_3, "     7)      1352.743 1  Rx        0100 -  3    RTR ", L::frame, 1352743000, 1,
     0x100, RTR, 3},
    {"v13_version_line_lost",
     V::v1_0,
     "     3)      1298.945 2  Tx        0400 -  2    00 00",
     L::frame,
     1298945000,
     2,
     0x400,
     Tx,
     2,
     {0, 0}},
    {"v20_data",
     V::v2_0,
     "      1      1059.900 DT     0300 Rx 7  00 00 00 00 04 00 00  ",
     L::frame,
     1059900000,
     0,
     0x300,
     0,
     7,
     {0, 0, 0, 0, 4, 0, 0}},
    {"v20_fd_length_in_bytes",
     V::v2_0,
     "      5      1334.416 FD     0500 Tx 12 01 02 03 04 05 06 07 08 09 0A 0B 0C ",
     L::frame,
     1334416000,
     0,
     0x500,
     FD | Tx,
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {"v20_error",
     V::v2_0,
     "      6      1334.522 ER          Rx    04 00 02 00 00 ",
     L::error_frame,
     1334522000,
     0,
     0,
     0,
     5,
     {4, 0, 2, 0, 0}},
    {"v20_status", V::v2_0, "      7      1334.531 ST          Rx    00 00 00 08 ", L::status},
    {"v20_error_counter", V::v2_0, "      8      1334.643 EC          Rx    02 02 ", L::error_counter},
    {"v20_extended",
     V::v2_0,
     "      9      1335.156 DT 18EFC034 Tx 8  01 02 03 04 05 06 07 08 ",
     L::frame,
     1335156000,
     0,
     0x18EFC034,
     Extended | Tx,
     8,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"v20_remote", V::v2_0, "     10      1336.543 RR     0100 Rx 3 ", L::frame, 1336543000, 0, 0x100, RTR,
     3},
    {"v21_data",
     V::v2_1,
     "      1      1059.900 DT 1      0300 Rx -  7    00 00 00 00 04 00 00  ",
     L::frame,
     1059900000,
     1,
     0x300,
     0,
     7,
     {0, 0, 0, 0, 4, 0, 0}},
    {"v21_fd_length_code",
     V::v2_1,
     "      5      1334.416 FD 1      0500 Tx -  9    01 02 03 04 05 06 07 08 09 0A 0B 0C ",
     L::frame,
     1334416000,
     1,
     0x500,
     FD | Tx,
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {"v21_fd_brs",
     V::v2_1,
     "      5      1.000 FB 2      0500 Rx -  1    AA",
     L::frame,
     1000000,
     2,
     0x500,
     FD | BRS,
     1,
     {0xAA}},
    {"v21_fd_esi", V::v2_1, "      5      1.000 FE 2      0500 Rx -  0", L::frame, 1000000, 2, 0x500,
     FD | ESI, 0},
    {"v21_fd_both", V::v2_1, "      5      1.000 BI 3      0500 Rx -  0", L::frame, 1000000, 3, 0x500,
     FD | BRS | ESI, 0},
    {"v21_error",
     V::v2_1,
     "      6      1334.222 ER 1         - Rx -  5    04 00 02 00 00 ",
     L::error_frame,
     1334222000,
     1,
     0,
     0,
     5,
     {4, 0, 2, 0, 0}},
    {"v21_error_sent",
     V::v2_1,
     "      7      1334.300 ER 2         - Tx -  5    01 00 0F 7F 80",
     L::error_frame,
     1334300000,
     2,
     0,
     Tx,
     5,
     {1, 0, 0x0F, 0x7F, 0x80}},
    {"v21_error_bad_byte", V::v2_1, "      7      1334.300 ER 2         - Tx -  5    01 0G", L::malformed},
    {"v21_error_no_direction", V::v2_1, "      7      1334.300 ER 2         -", L::malformed},
    {"v21_event", V::v2_1, "      7      1334.224 EV 1  User-defined event for bus 1 ", L::event},
    {"v21_event_all_buses", V::v2_1, "      8      1334.225 EV -  User-defined event for all busses ",
     L::event},
    {"v21_marker", V::v2_1, "      8      1334.225 EV -  NELVAR_MARKER 2", L::marker, 1334225000},
    {"v21_status", V::v2_1, "      9      1334.231 ST 1         - Rx -  4    00 00 00 08 ", L::status},
    {"v21_error_counter", V::v2_1, "     11      1334.643 EC 1         - Rx -  2    02 02 ",
     L::error_counter},
    {"v21_extended",
     V::v2_1,
     "     12      1335.156 DT 1  18EFC034 Tx -  8    01 02 03 04 05 06 07 08 ",
     L::frame,
     1335156000,
     1,
     0x18EFC034,
     Extended | Tx,
     8,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"v21_remote", V::v2_1, "     13      1336.543 RR 1      0100 Rx -  3 ", L::frame, 1336543000, 1, 0x100,
     RTR, 3},
    // python-can writes extended identifiers with seven digits and the bus right-aligned.
    {"v21_python_can",
     V::v2_1,
     "      0        17.535 DT  1  0001234 Tx -  8    01 02 03 04 05 06 07 08",
     L::frame,
     17535000,
     1,
     0x1234,
     Extended | Tx,
     8,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"v21_bus_four", V::v2_1, "      1      1.000 DT 4      0300 Rx -  0", L::frame, 1000000, 4, 0x300, 0, 0},
    {"v21_unknown_type", V::v2_1, "      1      1.000 XY 1      0300 Rx -  0", L::other_type},
    {"comment", V::v2_1, ";   Start time: 07.05.2015 11:09:27.047.8", L::comment},
    {"keyword", V::v2_1, ";$STARTTIME=41766.4648963872", L::keyword},
    {"blank", V::v2_1, " \r", L::blank},
    {"v21_short_data", V::v2_1, "      1      1.000 DT 1      0300 Rx -  3    00 00", L::malformed},
    {"v21_bad_byte", V::v2_1, "      1      1.000 DT 1      0300 Rx -  1    0G", L::malformed},
    {"v21_bus_zero", V::v2_1, "      1      1.000 DT 0      0300 Rx -  0", L::malformed},
    {"v21_bad_direction", V::v2_1, "      1      1.000 DT 1      0300 Xx -  0", L::malformed},
    {"v21_negative_offset", V::v2_1, "      1      -1.000 DT 1      0300 Rx -  0", L::malformed},
    {"v20_fd_length_between_codes", V::v2_0, "      5      1.0 FD     0500 Tx 9  01 02 03 04 05 06 07 08 09",
     L::malformed},
    {"v20_classic_nine_bytes", V::v2_0, "      5      1.0 DT     0500 Tx 9  01 02 03 04 05 06 07 08 09",
     L::malformed},
    {"v21_id_too_large", V::v2_1, "      1      1.000 DT 1  3FFFFFFF Rx -  0", L::malformed},
    {"v11_no_number", V::v1_1, "      1059.9  Rx         0300  7  00", L::malformed},
    {"v11_cut", V::v1_1, "     1)      1059.9  Rx         0300", L::malformed},
};

TEST(TrcLines, RealWorldVariants)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        TrcRecord r;
        TrcLine kind = parse_trc_line(c.line, TrcLayout::of(c.version), r);
        ASSERT_EQ(kind, c.kind);
        if (kind == L::marker) {
            EXPECT_EQ(r.offset_ns, c.offset_ns);
            EXPECT_EQ(r.marker, 2u);
        }
        if (kind == L::error_frame) {
            EXPECT_EQ(r.offset_ns, c.offset_ns);
            EXPECT_EQ(r.bus, c.bus);
            EXPECT_EQ(r.frame.flags & Tx, c.flags);
            EXPECT_EQ(std::vector<std::uint8_t>(r.error, r.error + r.error_bytes), c.data);
        }
        if (kind != L::frame)
            continue;
        EXPECT_EQ(r.offset_ns, c.offset_ns);
        EXPECT_EQ(r.bus, c.bus);
        EXPECT_EQ(r.frame.id, c.id);
        EXPECT_EQ(r.frame.flags, c.flags);
        EXPECT_EQ(r.frame.length, c.length);
        EXPECT_EQ(bytes(r.frame), c.data);
        EXPECT_NO_THROW(validate(r.frame));
    }
}

// The five bytes of an error line and the SocketCAN error they stand for, both ways.
TEST(TrcLines, ErrorBytesMapToTheErrorClass)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t error_class;
        std::vector<std::uint8_t> data;
        bool tx;
    };
    const Case cases[] = {
        {"other_error_receiving", {8, 1, 0, 0, 0}, CanErrBusError, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"other_error_sending", {8, 0, 0, 0, 0}, CanErrBusError, {0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"stuff_error_sending",
         {4, 0, 2, 0, 0},
         CanErrProt | CanErrBusError,
         {0, 0, CanErrProtStuff | CanErrProtTx, 2, 0, 0, 0, 0},
         false},
        {"ack_slot_with_counters",
         {8, 0, 0x19, 8, 9},
         CanErrProt | CanErrBusError | CanErrCnt,
         {0, 0, CanErrProtTx, 0x19, 0, 0, 9, 8},
         false},
        {"bit_error_receiving",
         {1, 1, 0x0F, 0, 0},
         CanErrProt | CanErrBusError,
         {0, 0, CanErrProtBit, 0x0F, 0, 0, 0, 0},
         false},
        {"form_error_counters",
         {2, 1, 0x18, 127, 128},
         CanErrProt | CanErrBusError | CanErrCnt,
         {0, 0, CanErrProtForm, 0x18, 0, 0, 128, 127},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorFrameEvent e;
        error_from_trc(c.bytes.data(), 5, e);
        EXPECT_EQ(e.error_class, c.error_class);
        EXPECT_EQ(std::vector<std::uint8_t>(e.data, e.data + 8), c.data);
        EXPECT_EQ(e.tx, c.tx);
        std::uint8_t back[5];
        trc_error_bytes(e, back);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 5), c.bytes);
    }
    // A protocol error the line cannot show (no type, no position) is written with the event's own
    // direction, so that it reads back the same every time.
    ErrorFrameEvent bare;
    bare.error_class = CanErrProt | CanErrBusError;
    bare.data[2] = CanErrProtTx;
    std::uint8_t shown[5];
    trc_error_bytes(bare, shown);
    EXPECT_EQ(std::vector<std::uint8_t>(shown, shown + 5), (std::vector<std::uint8_t>{8, 1, 0, 0, 0}));
    ErrorFrameEvent kept = bare;
    trc_error_kept(kept);
    EXPECT_FALSE(kept.tx);
    EXPECT_EQ(kept.error_class, CanErrBusError);

    // A line with fewer bytes reads the missing ones as "other error, receiving, no counters".
    ErrorFrameEvent e;
    const std::uint8_t one[] = {4};
    error_from_trc(one, 1, e);
    EXPECT_EQ(e.error_class, CanErrProt | CanErrBusError);
    EXPECT_EQ(e.data[2], CanErrProtStuff);
}

TEST(TrcLines, HeaderKeywords)
{
    TrcHeader h;
    EXPECT_TRUE(parse_trc_keyword(";$FILEVERSION=1.3", h));
    EXPECT_EQ(h.layout.version, V::v1_3);
    EXPECT_TRUE(parse_trc_keyword(";$STARTTIME=25569.5", h));
    EXPECT_TRUE(h.has_start);
    EXPECT_EQ(h.start_unix_ns, 43'200'000'000'000);
    // Some writers end the value with a semicolon; ten decimals are exact to the nanosecond.
    EXPECT_TRUE(parse_trc_keyword(";$STARTTIME=25569.0000000001;", h));
    EXPECT_EQ(h.start_unix_ns, 8640);
    EXPECT_TRUE(parse_trc_keyword(";$STARTTIME=25568.0000000000", h));
    EXPECT_EQ(h.start_unix_ns, -86'400'000'000'000);
    EXPECT_FALSE(parse_trc_keyword(";$STARTTIME=abc", h));
    EXPECT_FALSE(parse_trc_keyword(";$FILEVERSION=3.0", h));
    EXPECT_FALSE(parse_trc_keyword(";$UNKNOWN=1", h));

    // The columns line may come before the version line.
    TrcHeader h2;
    EXPECT_TRUE(parse_trc_keyword(";$COLUMNS=N,O,T,B,I,d,l,D", h2));
    EXPECT_TRUE(parse_trc_keyword(";$FILEVERSION=2.1", h2));
    EXPECT_EQ(std::string(h2.layout.columns, h2.layout.column_count), "NOTBIdlD");
    TrcRecord r;
    ASSERT_EQ(
        parse_trc_line("  1   2.000 FD 1  0500 Rx 12 01 02 03 04 05 06 07 08 09 0A 0B 0C", h2.layout, r),
        L::frame);
    EXPECT_EQ(r.frame.length, 12u);
    EXPECT_FALSE(parse_trc_keyword(";$COLUMNS=N,O,I", h2)); // neither type nor data: refused, layout kept
    EXPECT_EQ(std::string(h2.layout.columns, h2.layout.column_count), "NOTBIdlD");
}

TEST(TrcLines, BusTable)
{
    std::uint32_t bus = 0;
    std::string_view name;
    ASSERT_TRUE(parse_trc_bus_line(";   1    Connection1  TestNet@pcan_usb       CAN ", bus, name));
    EXPECT_EQ(bus, 1u);
    EXPECT_EQ(name, "Connection1");
    EXPECT_FALSE(parse_trc_bus_line(";   Bus  Name         Connection             Protocol", bus, name));
    EXPECT_FALSE(parse_trc_bus_line(";---+-- ------+------", bus, name));
}

Frame frame(std::uint32_t id, std::uint16_t flags, std::vector<std::uint8_t> data, std::uint8_t length = 0,
            std::uint8_t bus = 0)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.bus = bus;
    f.tx = (flags & Tx) != 0;
    f.length = data.empty() ? length : static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        f.data[i] = data[i];
    return f;
}

std::string written(std::uint64_t number, std::uint64_t offset_ns, const Frame& f)
{
    char line[trc_max_line];
    return std::string(line, put_trc_frame(line, number, offset_ns, f));
}

TEST(TrcLines, WrittenInThePcanLayout)
{
    EXPECT_EQ(written(1, 1059900000, frame(0x300, 0, {0, 0, 0, 0, 4, 0, 0})),
              "      1      1059.900 DT 1      0300 Rx -  7    00 00 00 00 04 00 00\r\n");
    EXPECT_EQ(written(5, 1334416000, frame(0x500, FD | Tx, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
              "      5      1334.416 FD 1      0500 Tx -  9    01 02 03 04 05 06 07 08 09 0A 0B 0C\r\n");
    EXPECT_EQ(written(12, 1335156000, frame(0x18EFC034, Extended | Tx, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 2)),
              "     12      1335.156 DT 3  18EFC034 Tx -  8    01 02 03 04 05 06 07 08\r\n");
    EXPECT_EQ(written(13, 1336543000, frame(0x100, RTR, {}, 3)),
              "     13      1336.543 RR 1      0100 Rx -  3\r\n");
    EXPECT_EQ(written(2, 499, frame(0x1, FD | BRS | ESI, {})),
              "      2         0.000 BI 1      0001 Rx -  0\r\n");
    std::vector<std::uint8_t> sixty_four(64, 0x5A);
    std::string fd64 = written(3, 1'234'567'891'500, frame(0x2, FD | BRS, sixty_four));
    EXPECT_EQ(fd64.substr(0, 43), "      3   1234567.892 FB 1      0002 Rx -  ");
    EXPECT_EQ(fd64.substr(43, 7), "15   5A");

    char line[trc_max_line];
    EXPECT_EQ(std::string(line, put_trc_marker(line, 8, 1334225000, 2)),
              "      8      1334.225 EV -  NELVAR_MARKER 2\r\n");
    ErrorFrameEvent error;
    error.bus = 1;
    error.tx = true;
    error.error_class = CanErrProt | CanErrBusError;
    error.data[2] = CanErrProtStuff | CanErrProtTx;
    error.data[3] = 2;
    const std::string er(line, put_trc_error(line, 9, 1334222000, error));
    EXPECT_EQ(er, "      9      1334.222 ER 2         - Tx -  5    04 00 02 00 00\r\n");
    TrcRecord r;
    ASSERT_EQ(parse_trc_line(er, TrcLayout::of(TrcVersion::v2_1), r), TrcLine::error_frame);
    EXPECT_EQ(r.bus, 2u);
    EXPECT_THROW(put_trc_frame(line, 1, 0, frame(0x10, LIN, {1})), std::runtime_error);
}

TEST(TrcLines, EveryWrittenFrameReadsBackTheSame)
{
    const TrcLayout layout = TrcLayout::of(V::v2_1);
    TrcLayout general = layout; // one column more after the data: never the aligned shortcut
    general.columns[general.column_count++] = 'X';
    const std::uint8_t lengths[] = {0, 1, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    const int flag_sets[] = {
        0, Extended, RTR, Extended | RTR, FD, FD | BRS, FD | ESI | Extended, Tx | FD | BRS | ESI};
    for (int flag_bits : flag_sets) {
        const auto flags = static_cast<std::uint16_t>(flag_bits);
        for (std::uint8_t length : lengths) {
            if (!(flags & FD) && length > 8)
                continue;
            Frame f = frame((flags & Extended) ? 0x1ABCDEF0 : 0x7A5, flags, {}, length, 2);
            for (unsigned i = 0; i < length && !(flags & RTR); ++i)
                f.data[i] = static_cast<std::uint8_t>(i * 37 + 1);
            std::string text = written(99, 86'400'000'123'000, f);
            TrcRecord r, general_r;
            ASSERT_EQ(parse_trc_line(text, layout, r), L::frame) << text;
            // The aligned shortcut and the column-by-column reading agree.
            ASSERT_EQ(parse_trc_line(text, general, general_r), L::frame) << text;
            EXPECT_EQ(general_r.frame.flags, r.frame.flags) << text;
            EXPECT_EQ(bytes(general_r.frame), bytes(r.frame)) << text;
            EXPECT_EQ(general_r.offset_ns, r.offset_ns) << text;
            EXPECT_EQ(general_r.bus, r.bus) << text;
            EXPECT_EQ(r.offset_ns, 86'400'000'123'000u);
            EXPECT_EQ(r.bus, 3u);
            EXPECT_EQ(r.frame.flags, f.flags) << text;
            EXPECT_EQ(r.frame.length, f.length) << text;
            EXPECT_EQ(bytes(r.frame), bytes(f)) << text;
        }
    }
}

// The start written reads back to the nanosecond, in ten decimals of a day when they hold it (as PCAN
// tools write it) and in up to fifteen otherwise; a frame at offset 0 is then exactly at the start.
TEST(TrcLines, HeaderStartTimeReadsBackExactly)
{
    struct Case {
        std::int64_t start;
        const char* written;
    };
    const Case cases[] = {
        {0, ";$STARTTIME=25569.0000000000\r\n"},
        {27'000'000, ";$STARTTIME=25569.0000003125\r\n"}, // on the 8.64 us steps of ten decimals
        {1'797'936'000'123'456'000, ";$STARTTIME=46378.44444587333333\r\n"}, // 2026-12-22 10:40:00.123456
        {1'000'000'007, ";$STARTTIME=25569.00001157407416\r\n"},             // an odd nanosecond
        {86'399'999'999'999, ";$STARTTIME=25569.99999999999999\r\n"},        // the last nanosecond of a day
    };
    for (const Case& c : cases) {
        std::string_view names[] = {"can0", "can1", "can2"};
        std::string header = trc_header(c.start, names, false);
        EXPECT_NE(header.find(c.written), std::string::npos) << header;
        TrcHeader h;
        std::size_t at = 0;
        while (at < header.size()) {
            std::size_t nl = header.find('\n', at);
            std::string_view line(header.data() + at, nl - at);
            if (line.substr(0, 2) == ";$") {
                EXPECT_TRUE(parse_trc_keyword(line, h)) << line;
            }
            at = nl + 1;
        }
        EXPECT_EQ(h.layout.version, V::v2_1);
        EXPECT_TRUE(h.has_start);
        EXPECT_EQ(h.start_unix_ns, c.start) << c.written;
    }
    std::string_view names[] = {"can0"};
    std::string header = trc_header(1'797'936'000'123'456'000, names, true);
    EXPECT_NE(header.find(";   Start time: 22.12.2026 10:40:00.123.4\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find(";   1    can0\r\n"), std::string::npos);
    EXPECT_NE(header.find(trc_recording_mark), std::string::npos);
}

} // namespace
} // namespace tvr
