// tracelet-decode in-process: frames written as an ASC trace come back from the CSV with the same
// raw values and the same doubles, in both layouts; errors end with status 1 and a reason.
#include "cli/decode/decode_run.h"
#include "core/formats/asc/asc_lines.h"
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace tvr {
namespace {

const std::string data_dir = TVR_DECODE_DATA;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(std::FILE* f)
{
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

Outcome run(const std::vector<std::string>& args, const std::string& input = {})
{
    std::FILE* in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = decode_cli::decode_main(args, out, err, in);
    std::fclose(in);
    return {status, slurp(out), slurp(err)};
}

class TraceFile {
public:
    explicit TraceFile(const std::string& text)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("tvr_decode_" + std::to_string(std::random_device{}()) + ".asc");
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TraceFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::vector<std::vector<std::string>> rows(const std::string& csv)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        out.push_back(cells);
    }
    return out;
}

TEST(DecodeCli, FramesRoundTripThroughTheCsv)
{
    // Random payloads for every message of two databases, as a trace at 1 MHz.
    auto vw = std::make_shared<Database>(load_dbc(data_dir + "/vw_mqb.dbc"));
    auto grammar = std::make_shared<Database>(load_dbc(data_dir + "/grammar.dbc"));
    Decoder decoder;
    decoder.add(vw);
    decoder.add(grammar);
    std::mt19937_64 random(3);
    std::vector<Frame> frames;
    std::string trace(asc_header_lines);
    std::uint64_t time = 0;
    for (int round = 0; round < 3; ++round)
        for (const DecodedMessage& m : decoder.messages()) {
            if (m.message->id >= 0xC0000000u) // the holder of loose signals is no frame
                continue;
            Frame f{};
            f.id = m.message->can_id();
            f.flags =
                static_cast<std::uint16_t>((m.message->extended() ? Extended : 0) | (m.message->fd ? FD : 0));
            f.length = static_cast<std::uint8_t>(m.message->length);
            f.bus = static_cast<std::uint8_t>(round % 2);
            for (std::uint8_t i = 0; i < f.length; ++i)
                f.data[i] = static_cast<std::uint8_t>(random());
            f.time = time += 1234;
            frames.push_back(f);
            append_asc(trace, f, 1'000'000);
        }
    TraceFile file(trace);

    const Outcome r =
        run({"--dbc", data_dir + "/vw_mqb.dbc", "--dbc", data_dir + "/grammar.dbc", file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each of the database's 17 warnings on a line of its own, in file order.
    EXPECT_TRUE(r.err.starts_with("tracelet-decode: vw_mqb.dbc:1630:1: comment for signal ACC_Hold_Request, "
                                  "which message ACC_07 does not have\n"))
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 17);
    EXPECT_EQ(r.err.find("more"), std::string::npos);
    const auto csv = rows(r.out);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], (std::vector<std::string>{"time", "bus", "id", "message", "signal", "raw", "value",
                                                "unit", "label"}));
    std::size_t row = 1;
    for (const Frame& f : frames) {
        std::vector<DecodedSignal> expected;
        const DecodedMessage* m = decoder.decode(f, expected);
        ASSERT_TRUE(m);
        for (const DecodedSignal& s : expected) {
            if (!s.in_frame)
                continue;
            ASSERT_LT(row, csv.size());
            const auto& c = csv[row++];
            ASSERT_EQ(c.size(), 9u) << row;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(f.time) / 1e6);
            EXPECT_EQ(c[0], seconds);
            EXPECT_EQ(c[1], std::to_string(f.bus + 1));
            EXPECT_EQ(c[3], m->message->name);
            EXPECT_EQ(c[4], s.signal->name);
            double value = 0;
            std::from_chars(c[6].data(), c[6].data() + c[6].size(), value);
            if (std::isnan(s.value))
                EXPECT_EQ(c[6], "nan");
            else {
                // The decimal of raw x factor + offset: within rounding of the double, and never
                // longer than the double's shortest text (19.15, not 19.150000000000002).
                const SignalLayout& l = s.signal->layout;
                EXPECT_NEAR(value, s.value, (std::abs(s.raw * l.factor) + std::abs(l.offset)) * 1e-15)
                    << c[6];
                char shortest[32];
                const auto n = std::to_chars(shortest, shortest + sizeof shortest, s.value).ptr - shortest;
                EXPECT_LE(c[6].size(), static_cast<std::size_t>(n)) << c[6];
            }
            if (s.signal->layout.type == ValueType::Unsigned) {
                EXPECT_EQ(c[5], std::to_string(s.bits));
            } else if (s.signal->layout.type == ValueType::Signed) {
                EXPECT_EQ(c[5], std::to_string(static_cast<std::int64_t>(s.bits)));
            }
            const std::string* label = s.label();
            EXPECT_EQ(c[8], label ? *label : "");
        }
    }
    EXPECT_EQ(row, csv.size());
}

TEST(DecodeCli, WideRowsHaveAColumnPerSignalSeen)
{
    // Two frames of the extended CAN FD message with different multiplexor values, and one unknown.
    std::string trace(asc_header_lines);
    Frame f{};
    f.id = 0x19000000;
    f.flags = Extended | FD;
    f.length = 12;
    f.data[0] = 1; // Mode 1: Pressure
    f.data[1] = 0x10;
    f.data[2] = 0x27; // 10000 * 0.1
    f.time = 1500;
    append_asc(trace, f, 1'000'000);
    f.data[0] = 2; // Mode 2: Level
    f.data[1] = 55;
    f.time = 2500;
    append_asc(trace, f, 1'000'000);
    f.id = 0x7FF;
    f.flags = 0;
    f.length = 1;
    append_asc(trace, f, 1'000'000);
    TraceFile file(trace);
    const Outcome r = run({"--wide", "--dbc=" + data_dir + "/grammar.dbc", file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Twelve bytes hold the float in bytes 8..11 (zero) but not the double after it.
    EXPECT_EQ(r.out,
              "time,bus,id,message,ExtendedFd.Mode,ExtendedFd.Pressure,ExtendedFd.Level,ExtendedFd.Ratio\n"
              "0.001500,1,19000000x,ExtendedFd,1,1000,,0\n"
              "0.002500,1,19000000x,ExtendedFd,2,,55,0\n");
    // The same trace from standard input, which --wide reads twice.
    const Outcome piped = run({"--wide", "--from", "asc", "--dbc=" + data_dir + "/grammar.dbc", "-"}, trace);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, r.out);
}

// --start and --end decode only the frames between them, both ends included; a wrong time is a usage error.
TEST(DecodeCli, StartAndEndChooseATimeRange)
{
    std::string trace(asc_header_lines);
    Frame f{};
    f.id = 0x19000000;
    f.flags = Extended | FD;
    f.length = 12;
    f.data[0] = 2; // Mode 2: Level
    for (std::uint64_t t = 1; t <= 5; ++t) {
        f.data[1] = static_cast<std::uint8_t>(t);
        f.time = t * 1'000'000;
        append_asc(trace, f, 1'000'000);
    }
    TraceFile file(trace);
    const Outcome r =
        run({"--wide", "--start", "2", "--end", "0:04", "--dbc=" + data_dir + "/grammar.dbc", file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "time,bus,id,message,ExtendedFd.Mode,ExtendedFd.Level,ExtendedFd.Ratio\n"
                     "2.000000,1,19000000x,ExtendedFd,2,2,0\n"
                     "3.000000,1,19000000x,ExtendedFd,2,3,0\n"
                     "4.000000,1,19000000x,ExtendedFd,2,4,0\n");
    EXPECT_EQ(run({"--start", "soon", "--dbc=" + data_dir + "/grammar.dbc", file.path()}).status, 2);
    EXPECT_EQ(run({"--start", "3", "--end", "2", "--dbc=" + data_dir + "/grammar.dbc", file.path()}).status,
              2);
}

TEST(DecodeCli, SaysWhatHadNoRowAndEveryWarning)
{
    // 25 comments for signals that do not exist, and frames one byte short of a signal.
    std::string dbc = "BO_ 100 Short: 8 X\n SG_ Head : 0|8@1+ (1,0) [0|0] \"\" X\n"
                      " SG_ Tail : 56|8@1+ (1,0) [0|0] \"\" X\n";
    for (int i = 0; i < 25; ++i)
        dbc += "CM_ SG_ 100 Nothing" + std::to_string(i) + " \"x\";\n";
    TraceFile db(dbc);
    std::string trace(asc_header_lines);
    Frame f{};
    f.id = 100;
    f.length = 7;
    for (int i = 0; i < 3; ++i) {
        f.time = 1000u * static_cast<unsigned>(i + 1);
        append_asc(trace, f, 1'000'000);
    }
    TraceFile file(trace);
    const Outcome r = run({"--dbc", db.path(), file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows(r.out).size(), 4u); // the header and Head of each frame
    const std::string name = std::filesystem::path(db.path()).filename().string();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;
    EXPECT_TRUE(r.err.starts_with("tracelet-decode: " + name + ":4:1: comment for signal Nothing0")) << r.err;
    EXPECT_NE(r.err.find("tracelet-decode: " + name + ":23:1: comment for signal Nothing19"),
              std::string::npos);
    EXPECT_NE(r.err.find("tracelet-decode: " + name + ": 5 more warnings\n"), std::string::npos);
    EXPECT_NE(
        r.err.find("tracelet-decode: Short: 3 values not in frame and not written (frames from 7 bytes, "
                   "signals need up to 8)\n"),
        std::string::npos)
        << r.err;
}

TEST(DecodeCli, WideColumnsOfTwoDatabasesWithTheSameNamesAreTold)
{
    TraceFile a("BO_ 100 Engine: 1 X\n SG_ Speed : 0|8@1+ (1,0) [0|0] \"\" X\n");
    TraceFile b("BO_ 200 Engine: 1 X\n SG_ Speed : 0|8@1+ (2,0) [0|0] \"\" X\n");
    std::string trace(asc_header_lines);
    Frame f{};
    f.length = 1;
    f.data[0] = 3;
    f.id = 100;
    append_asc(trace, f, 1'000'000);
    f.id = 200;
    append_asc(trace, f, 1'000'000);
    TraceFile file(trace);
    const Outcome r = run({"--wide", "--dbc", a.path(), "--dbc", b.path(), file.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string an = std::filesystem::path(a.path()).filename().string();
    const std::string bn = std::filesystem::path(b.path()).filename().string();
    EXPECT_EQ(rows(r.out).at(0), (std::vector<std::string>{"time", "bus", "id", "message",
                                                           an + ":Engine.Speed", bn + ":Engine.Speed"}));
}

TEST(DecodeCli, ErrorsGoToStandardErrorWithStatusOneOrTwoForUsage)
{
    TraceFile bad_db("BO_ 1 A 8 X\n");
    TraceFile empty_db("");
    TraceFile no_messages("VERSION \"\"\n");
    const std::string empty_name = std::filesystem::path(empty_db.path()).filename().string();
    TraceFile trace{std::string(asc_header_lines)};
    TraceFile letter{"Dear reader,\nthis is no trace.\n"};
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status = 1; // 2 for a usage error
    };
    const std::string name = std::filesystem::path(bad_db.path()).filename().string();
    const std::string letter_name = std::filesystem::path(letter.path()).filename().string();
    const Case cases[] = {
        {{trace.path()}, "tracelet-decode: Give at least one database with --dbc FILE\n", 2},
        {{"--dbc", data_dir + "/grammar.dbc"},
         "tracelet-decode: Give at least one trace file to decode\n",
         2},
        {{"--dbc"}, "tracelet-decode: --dbc needs a database file\n", 2},
        {{"--frobnicate"}, "tracelet-decode: Unknown option --frobnicate\n", 2},
        {{"--dbc", data_dir + "/grammar.dbc", letter.path()},
         "tracelet-decode: " + letter_name +
             " is not a trace this program reads (nothing in it reads as ASC)\n"},
        {{"--dbc", data_dir + "/grammar.dbc", "-"},
         "tracelet-decode: Name the format of standard input with --from\n"},
        {{"--dbc", bad_db.path(), trace.path()},
         "tracelet-decode: " + name + ":1:9: expected ':' after the message name, found '8'\n"},
        {{"--dbc", data_dir + "/grammar.dbc", "/nonexistent/t.asc"},
         "tracelet-decode: Cannot open trace t.asc ("},
        {{"--dbc", std::filesystem::temp_directory_path().string(), trace.path()},
         "tracelet-decode: " + std::filesystem::temp_directory_path().string() +
             " is a folder, not a signal database file\n"},
        {{"--dbc", empty_db.path(), trace.path()},
         "tracelet-decode: " + empty_name + ":1:1: the file is empty: it holds no signal database\n"},
        {{"--dbc", no_messages.path(), trace.path()},
         "tracelet-decode: " + no_messages.path() + " defines no messages: there is nothing to decode\n"},
        {{"--dbc", data_dir + "/grammar.dbc", "t.unknown"},
         "tracelet-decode: Unknown trace format: t.unknown; reads ASC (.asc), BLF (.blf), MF4 (.mf4), "
         "candump (.log), "
         "TRC (.trc)\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_LE(r.out.size(), std::string_view("time,bus,id,message,signal,raw,value,unit,label\n").size());
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tracelet-decode"), std::string::npos);
}

} // namespace
} // namespace tvr
