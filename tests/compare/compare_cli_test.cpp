// tracelet-compare and the statistics of tracelet-decode on ASC traces written here: the differences
// and figures come out as text and CSV, and wrong input ends with status 1 and its reason.
#include "cli/compare/compare_run.h"
#include "cli/decode/decode_run.h"
#include "core/formats/asc/asc_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tvr {
namespace {

// Each test declares its TempDir before writing anything, so the directory is removed when the
// test's scope ends, also when a failed ASSERT returns early.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        path = std::filesystem::temp_directory_path() /
               ("tvr_compare_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        // The overload taking an error code keeps remove_all from throwing; an exception leaving
        // this destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string put(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is handed on. Binary mode keeps line ends as written on each
        // platform.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// Takes over the stream: reads it from the start, then closes it, which also deletes a file made
// by tmpfile. The caller must not use f afterwards.
std::string text_of(std::FILE* f)
{
    std::string s;
    // The program's writes left the position at the end; going back is also what C requires
    // between writing a stream and reading it.
    std::rewind(f);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
        s.append(buffer, n);
    std::fclose(f);
    return s;
}

struct Outcome {
    int status;
    std::string out, err;
};

// Runs one program in this process with temporary files in place of its output streams. The
// program must leave both open, since text_of rewinds and closes them once the status is known.
Outcome run(const std::function<int(std::FILE*, std::FILE*)>& program)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = program(out, err);
    return {status, text_of(out), text_of(err)};
}

Outcome compare(const std::vector<std::string>& args)
{
    return run([&](std::FILE* out, std::FILE* err) { return compare_cli::compare_main(args, out, err); });
}

Outcome decode(const std::vector<std::string>& args)
{
    return run(
        [&](std::FILE* out, std::FILE* err) { return decode_cli::decode_main(args, out, err, stdin); });
}

// `count` frames of `id` every `period_ms`, byte 0 counting when `counting`.
std::string asc_trace(std::vector<std::tuple<std::uint32_t, int, unsigned, bool>> messages)
{
    std::vector<Frame> frames;
    for (auto [id, count, period_ms, counting] : messages)
        for (int i = 0; i < count; ++i) {
            Frame f{};
            f.id = id;
            f.length = 2;
            f.data[0] = counting ? static_cast<std::uint8_t>(i) : 7;
            // With 4 ticks per millisecond, frame 3 of a 10 ms message gets 3 * 10 * 4 = 120
            // ticks, which is 0.03 s at the rate of 4000 passed to append_asc below. The two must
            // change together.
            f.time = static_cast<std::uint64_t>(i) * period_ms * 4; // ticks of 4 kHz
            frames.push_back(f);
        }
    // The frames were added message by message and have to be merged by time. A stable sort keeps
    // frames of equal time in the order of the argument list, so the text is the same on every
    // run.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.time < b.time; });
    std::string text(asc_header_lines);
    for (const Frame& f : frames)
        append_asc(text, f, 4000);
    return text;
}

// Message 256 is 0x100 of the traces, and Counter is their byte 0 times 0.5: a raw 99 reads as
// 49.5.
const char* const dbc =
    "VERSION \"\"\nBU_: ECU\nBO_ 256 Status: 2 ECU\n SG_ Counter : 0|8@1+ (0.5,0) [0|127] \"V\" ECU\n";

// In A byte 0 of 0x100 counts from 0 to 99, which touches the low seven bits, hence 7F; in B it
// stays 7.
TEST(CompareCli, PrintsTheDifferencesAsTextAndCsv)
{
    TempDir dir;
    const std::string a = dir.put("good.asc", asc_trace({{0x100, 100, 10, true}, {0x200, 10, 100, false}}));
    const std::string b = dir.put("bad.asc", asc_trace({{0x100, 50, 20, false}, {0x300, 5, 100, false}}));
    const Outcome text = compare({a, b});
    ASSERT_EQ(0, text.status) << text.err;
    EXPECT_EQ("A: good.asc, 110 frames of 2 messages\n"
              "B: bad.asc, 55 frames of 2 messages\n\n"
              "Only in A (1):\n  bus 1 200, 10 frames\n\n"
              "Only in B (1):\n  bus 1 300, 5 frames\n\n"
              "Rate differs by more than 10 % (1):\n"
              "  bus 1 100: 100/s (period 10 ms) in A, 50/s (period 20 ms) in B\n\n"
              "Bits that change in one trace only (1):\n"
              "  bus 1 100 byte 0: changing bits 7F in A, constant 07 in B\n",
              text.out);

    // A tolerance of 60 drops the rate row: falling from 100/s to 50/s counts as 50 %, not as the
    // 100 % it would be measured against B.
    const Outcome csv = compare({"--csv", "--tolerance", "60", a, b});
    ASSERT_EQ(0, csv.status) << csv.err;
    EXPECT_EQ(
        "difference,bus,id,message,signal,byte,count_a,count_b,rate_a,rate_b,changed_a,changed_b,min_a,max_a,"
        "min_b,max_b\n"
        "bits,1,100,,,0,100,50,,,7F,00,,,,\n"
        "only_a,1,200,,,,10,,,,,,,,,\n"
        "only_b,1,300,,,,,5,,,,,,,,\n",
        csv.out);

    const std::string db = dir.put("status.dbc", dbc);
    // Scaled by 0.5, A's 0 to 99 spans 0 to 49.5 and B's constant 7 is 3.5 at both ends. Only this
    // row is looked for, as the other differences are listed too.
    const Outcome ranges = compare({"--csv", "--dbc", db, a, b});
    EXPECT_NE(std::string::npos, ranges.out.find("range,1,100,Status,Counter,,100,50,,,,,0,49.5,3.5,3.5\n"))
        << ranges.out;
}

TEST(CompareCli, WrongInputOrCommandEndsWithItsStatusAndReason)
{
    TempDir dir;
    const std::string good = dir.put("good.asc", asc_trace({{0x100, 3, 10, true}}));
    const std::string junk = dir.put("junk.asc", "this is\nnot a trace\nat all\n");
    // Never created, so that opening it fails.
    const std::string missing = (dir.path / "missing.asc").string();
    // Status 2 for a command that is wrong, 1 for input that is.
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{good}, 2, "tracelet-compare: Give two trace files to compare\n"},
        {{good, good, good}, 2, "tracelet-compare: Give two trace files to compare\n"},
        {{"--tolerance", "ten", good, good},
         2,
         "tracelet-compare: --tolerance needs a percentage, for example 10 or 2.5\n"},
        {{"--fast", good, good}, 2, "tracelet-compare: Unknown option --fast\n"},
        {{good, missing}, 1, "tracelet-compare: Cannot open trace missing.asc ("},
        {{good, junk},
         1,
         "tracelet-compare: junk.asc is not a trace this program reads (nothing in it reads as ASC)\n"},
        {{good, (dir.path / "notes.txt").string()}, 1, "tracelet-compare: Unknown trace format: notes.txt;"},
    };
    for (const auto& [args, status, reason] : cases) {
        const Outcome o = compare(args);
        EXPECT_EQ(status, o.status) << reason;
        // rfind from position 0 matches at the very start only, so this is a prefix test. It lets
        // the table stop before text that varies, such as the system's own reason after
        // "missing.asc (".
        EXPECT_EQ(0u, o.err.rfind(reason, 0)) << o.err;
        EXPECT_EQ("", o.out);
    }
}

TEST(DecodeStats, MessageAndSignalRowsAndBusLoad)
{
    TempDir dir;
    const std::string trace = dir.put("t.asc", asc_trace({{0x100, 5, 10, true}}));
    const std::string db = dir.put("status.dbc", dbc);
    // Five frames span four periods, so the rate is 4 / 0.04 s = 100. The squares of the values
    // sum to 7.5: rms is the root of 1.5, and stddev, dividing by all five, the root of 1.5 - 1.
    const Outcome stats = decode({"--stats", "--dbc", db, trace});
    ASSERT_EQ(0, stats.status) << stats.err;
    // Counter 0, 0.5, 1, 1.5, 2 held for 10 ms each but the last: integral 0.03 V s.
    EXPECT_EQ(
        "bus,id,message,signal,unit,count,first_time,last_time,rate,period_min,period_mean,period_max,jitter,"
        "gaps,minimum,minimum_time,maximum,maximum_time,mean,rms,stddev,integral,first,last\n"
        "1,100,Status,,,5,0,0.04,100,0.01,0.01,0.01,0,0,,,,,,,,,,\n"
        "1,100,Status,Counter,V,5,0,0.04,,,,,,,0,0,2,0.04,1,1.224744871391589,0.7071067811865476,0.03,0,2\n",
        stats.out);

    const Outcome load = decode({"--load", "--bit-rate", "CAN0=125k", trace});
    ASSERT_EQ(0, load.status) << load.err;
    EXPECT_EQ(0u, load.out.find("bus,frames,error_frames,load,peak_load,frames_per_second")) << load.out;
    // The row is checked at its two ends only; the load figures between them are not compared.
    EXPECT_NE(std::string::npos, load.out.find("\nCAN0,5,0,")) << load.out;
    EXPECT_NE(std::string::npos, load.out.find(",125000,2000000\n")) << load.out;

    // Usage errors give 2: two reports at once, a bus name beyond those accepted, and a second
    // trace. The unreadable trace at the end is an input error and gives 1.
    EXPECT_EQ(2, decode({"--stats", "--load", trace}).status);
    EXPECT_EQ(2, decode({"--load", "--bit-rate", "CAN64=1M", trace}).status);
    EXPECT_EQ(2, decode({"--stats", trace, trace}).status);
    const std::string junk = dir.put("junk.asc", "no trace\n");
    EXPECT_EQ(1, decode({"--stats", junk}).status);
}

} // namespace
} // namespace tvr
