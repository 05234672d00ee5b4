#include "cli/convert/convert_run.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {
namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::random_device seed;
        path = std::filesystem::temp_directory_path() / ("tvr_convert_" + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string text_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string stream_text(std::FILE* f)
{
    std::string out;
    std::rewind(f);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
        out.append(buffer, n);
    return out;
}

// One run: exit status, what went to standard output and to standard error.
struct Result {
    int status = -1;
    std::string out, err;
};

Result convert(const std::vector<std::string>& args, const std::string& input = {})
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    Result r;
    r.status = convert_cli::convert_main(args, in, out, err);
    r.out = stream_text(out);
    r.err = stream_text(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return r;
}

constexpr const char* asc_capture =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// NELVAR_CAPTURE 1 0\r\n"
    "0.000000 1 123 Rx d 2 01 02\r\n"
    "// NELVAR_MARKER 0.001000 2\r\n"
    "0.001000 2 18FEF100x Tx d 1 AA\r\n"
    "// NELVAR_LIN 0.002000 0 10 25a5010 2 01 02\r\n"
    "0.003000 CANFD 1 Rx 1A0 1 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B 0 0 3000 0 0 0 0 0\r\n"
    "this is no ASC line\r\n";

TEST(Convert, ByExtensionKeepsWhatBothCarryAndSaysWhatWasLeftOut)
{
    TempDir dir;
    put(dir.path / "in.asc", asc_capture);
    const Result r = convert({(dir.path / "in.asc").string(), (dir.path / "out.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read 1 file (ASC): 4 frames, 1 marker\n"
                     "Wrote out.log (candump): 3 frames, 0 markers\n");
    // What was left out is told on standard error.
    EXPECT_EQ(r.err, "Not written (candump cannot carry them): 1 capture fact, 1 marker, 1 LIN frame\n"
                     "Could not be read: 1 line or record\n");
    // ASC says every frame's direction: each line says it, as "candump -x" writes them.
    EXPECT_EQ(text_of(dir.path / "out.log"), "(0000000000.000000) can0 123#0102 R\n"
                                             "(0000000000.001000) can1 18FEF100#AA T\n"
                                             "(0000000000.003000) can0 1A0##1000102030405060708090A0B R\n");
    // Through TRC and back to ASC nothing that both carry is lost: the mark and the facts come back.
    ASSERT_EQ(convert({(dir.path / "in.asc").string(), (dir.path / "mid.trc").string()}).status, 0);
    ASSERT_EQ(convert({(dir.path / "mid.trc").string(), (dir.path / "back.asc").string()}).status, 0);
    const Trace back = read_trace(dir.path / "back.asc");
    ASSERT_EQ(back.frames.size(), 3u);
    ASSERT_EQ(back.markers.size(), 1u);
    EXPECT_EQ(back.markers[0].frame, 1u);
    EXPECT_TRUE(back.capture_line);
    EXPECT_TRUE(back.integrity);
}

// --start and --end write only the frames and marks between them (both ends included), at their own
// times; what lies outside is not counted as left out.
TEST(Convert, StartAndEndWriteATimeRange)
{
    TempDir dir;
    put(dir.path / "in.asc", asc_capture);
    const Result r = convert({"--start", "0.001", "--end", "0.003", (dir.path / "in.asc").string(),
                              (dir.path / "out.asc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Trace out = read_trace(dir.path / "out.asc");
    ASSERT_EQ(out.frames.size(), 3u); // the extended frame, the LIN frame and the CAN FD frame
    EXPECT_EQ(out.frames[0].id, 0x18FEF100u);
    EXPECT_EQ(out.frames[2].id, 0x1A0u);
    EXPECT_EQ(out.markers.size(), 1u);
    EXPECT_TRUE(out.capture_line);
    EXPECT_EQ(r.err.find("Not written"), std::string::npos) << r.err;
    EXPECT_EQ(convert({"--end", "x", (dir.path / "in.asc").string(), (dir.path / "o.asc").string()}).status,
              2);
}

// Error frames go from reader to writer in order with the frames: whole to candump, as far as TRC and
// BLF keep them (the details they cannot hold are counted), and counted as left out for ASC.
TEST(Convert, ErrorFramesAreCarriedInOrderOrCountedAsLeftOut)
{
    TempDir dir;
    const std::string log = "(1766400000.100000) can0 123#0102\n"
                            "(1766400000.200000) can0 20000080#0000000000000000\n"
                            "(1766400000.300000) can1 2000008C#0004840A00000000 T\n"
                            "(1766400000.400000) can0 124#0304\n";
    put(dir.path / "in.log", log);
    const std::string in = (dir.path / "in.log").string();

    Result r = convert({in, (dir.path / "copy.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read 1 file (candump): 2 frames, 0 markers, 2 error frames\n"
                     "Wrote copy.log (candump): 2 frames, 0 markers, 2 error frames\n");
    EXPECT_EQ(text_of(dir.path / "copy.log"), log);

    // TRC keeps the protocol error's type, position and direction, not the controller state.
    r = convert({in, (dir.path / "mid.trc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read 1 file (candump): 2 frames, 0 markers, 2 error frames\n"
                     "Wrote mid.trc (TRC): 2 frames, 0 markers, 2 error frames\n");
    EXPECT_EQ(r.err, "Not written (TRC cannot carry them): 1 error frame details\n");
    ASSERT_EQ(convert({(dir.path / "mid.trc").string(), (dir.path / "back.log").string()}).status, 0);
    // TRC gave every line a direction, which the candump log now says.
    EXPECT_EQ(text_of(dir.path / "back.log"), "(1766400000.100000) can0 123#0102 R\n"
                                              "(1766400000.200000) can0 20000080#0000000000000000 R\n"
                                              "(1766400000.300000) can1 20000088#0000840A00000000 T\n"
                                              "(1766400000.400000) can0 124#0304 R\n");

    r = convert({in, (dir.path / "out.blf").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read 1 file (candump): 2 frames, 0 markers, 2 error frames\n"
                     "Wrote out.blf (BLF): 2 frames, 0 markers, 2 error frames\n");
    EXPECT_EQ(r.err, "Not written (BLF cannot carry them): 1 error frame details\n");

    // ASC keeps the time and channel, as its ErrorFrame lines say.
    r = convert({in, (dir.path / "out.asc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read 1 file (candump): 2 frames, 0 markers, 2 error frames\n"
                     "Wrote out.asc (ASC): 2 frames, 0 markers, 2 error frames\n");
    EXPECT_EQ(r.err, "Not written (ASC cannot carry them): 1 error frame details\n");
    EXPECT_EQ(read_trace(dir.path / "out.asc").frames.size(), 2u);
    EXPECT_NE(text_of(dir.path / "out.asc").find("0.200000 1 ErrorFrame\r\n0.300000 2 ErrorFrame\r\n"),
              std::string::npos);

    // LIN CSV has no place for them (nor for CAN frames): all are left out and counted.
    r = convert({in, (dir.path / "out.csv").string()});
    EXPECT_NE(r.err.find("2 error frames\n"), std::string::npos) << r.out << r.err;
}

TEST(Convert, StandardStreamsWithNamedFormats)
{
    const Result r = convert({"--from", "candump", "--to", "trc", "-", "-"},
                             "(1766400000.000100) can0 123#0102\n(1766400000.000200) vcan7 7FF#R\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary goes to standard error when the trace goes to standard output.
    EXPECT_EQ(
        r.err,
        "Read 1 file (candump): 2 frames, 0 markers\nWrote standard output (TRC): 2 frames, 0 markers\n");
    EXPECT_NE(r.out.find(";$FILEVERSION=2.1\r\n"), std::string::npos);
    const Trace t = read_trace_bytes(trc_format(), r.out);
    ASSERT_EQ(t.frames.size(), 2u);
    EXPECT_EQ(t.frames[1].bus, 7u); // vcan7: the bus of its number
    // From candump to candump the interfaces keep their names.
    const Result same = convert({"--from", "candump", "--to", "candump", "-", "-"},
                                "(1766400000.000100) slcan0 123#0102\n(1766400000.000200) vcan7 7FF#R\n");
    EXPECT_EQ(same.out, "(1766400000.000100) slcan0 123#0102\n(1766400000.000200) vcan7 7FF#R\n");
    EXPECT_EQ(t.summary.start_unix_ns +
                  static_cast<std::int64_t>(t.frames[0].time * (1'000'000'000 / t.summary.tick_hz)),
              1'766'400'000'000'100'000);
}

TEST(Convert, SeveralInputsAndRecordingPartsJoinInOrder)
{
    TempDir dir;
    put(dir.path / "a.log", "(10.000000) can0 001#01\n");
    put(dir.path / "b.log", "(11.000000) can0 002#02\n(12.000000) can1 003#03\n");
    Result r = convert(
        {(dir.path / "a.log").string(), (dir.path / "b.log").string(), (dir.path / "ab.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(dir.path / "ab.log"), "(0000000010.000000) can0 001#01\n"
                                            "(0000000011.000000) can0 002#02\n"
                                            "(0000000012.000000) can1 003#03\n");
    // One part of a TRC recording stands for all its parts.
    ASSERT_EQ(
        convert({"--to", "trc", (dir.path / "ab.log").string(), (dir.path / "whole.trc").string()}).status,
        0);
    const std::string trc = text_of(dir.path / "whole.trc");
    // A recording part is a TRC file whose header carries the recording line.
    const std::string mark = ";   Nelvar continuous recording; offsets retained across parts\r\n";
    const std::size_t body = trc.find("      1 ");
    put(dir.path / "run_0001.trc",
        trc.substr(0, body) + mark + trc.substr(body, trc.find("      2 ") - body));
    put(dir.path / "run_0002.trc",
        trc.substr(0, body) + mark + "      1" + trc.substr(trc.find("      2 ") + 7));
    r = convert({(dir.path / "run_0002.trc").string(), (dir.path / "run.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 35), "Read 2 files (TRC): 3 frames, 0 mar");
    // TRC lines say a direction (received, where the candump log said none).
    EXPECT_EQ(text_of(dir.path / "run.log"), "(0000000010.000000) can0 001#01 R\n"
                                             "(0000000011.000000) can0 002#02 R\n"
                                             "(0000000012.000000) can1 003#03 R\n");
}

TEST(Convert, FailuresExitWithOneAndLeaveTheOutputAsItWas)
{
    TempDir dir;
    put(dir.path / "in.log", "(1.0) can0 123#01\n");
    put(dir.path / "keep.asc", "old");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status = 1; // 2 for a usage error
    } cases[] = {
        {{"--help"}, ""},
        {{(dir.path / "in.log").string()},
         "tracelet-convert: Give an input and an output file (see --help)\n",
         2},
        {{(dir.path / "missing.log").string(), (dir.path / "keep.asc").string()},
         "tracelet-convert: Cannot open trace missing.log (No such file or directory, error 2)\n"},
        {{(dir.path / "in.log").string(), (dir.path / "out.xyz").string()},
         "tracelet-convert: Unknown trace format: out.xyz; writes ASC (.asc), BLF (.blf), MF4 (.mf4), "
         "candump (.log), "
         "TRC (.trc), LIN CSV (.csv)\n"},
        {{"--to", "blf", (dir.path / "in.log").string(), "-"},
         "tracelet-convert: BLF cannot be written to standard output; name a file\n"},
        {{"-", (dir.path / "keep.asc").string()},
         "tracelet-convert: Name the input's format with --from when reading standard input\n"},
        {{"--from", "nope", (dir.path / "in.log").string(), (dir.path / "keep.asc").string()},
         "tracelet-convert: Unknown trace format: nope\n"},
        {{"--frobnicate", "a", "b"}, "tracelet-convert: Unknown option --frobnicate\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result r = convert(c.args);
        EXPECT_EQ(r.status, c.message.empty() ? 0 : c.status);
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_EQ(text_of(dir.path / "keep.asc"), "old");
    // Nothing but the files put there: no temporary file is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path))
        ++files;
    EXPECT_EQ(files, 2u);
}

// Bytes that read as nothing of the format fail the conversion; an existing output stays as it was.
TEST(Convert, InputThatIsNoTraceIsRefusedAndTheOutputKept)
{
    TempDir dir;
    std::string random(4096, '\0');
    std::mt19937 numbers(3);
    for (char& c : random)
        c = static_cast<char>(numbers());
    put(dir.path / "random.blf", random);
    put(dir.path / "empty.blf", "");
    put(dir.path / "letter.txt", "Dear reader,\nthis is no trace.\n");
    put(dir.path / "empty.asc", "");
    put(dir.path / "good.log", "(1.000000) can0 123#01\n");
    // A BLF written here, without its first bytes.
    ASSERT_EQ(convert({(dir.path / "good.log").string(), (dir.path / "good.blf").string()}).status, 0);
    put(dir.path / "unsigned.blf", text_of(dir.path / "good.blf").substr(4));
    struct Case {
        std::vector<std::string> inputs;
        std::string name;
    } cases[] = {
        {{"random.blf"}, "random.blf"},
        {{"empty.blf"}, "empty.blf"},
        {{"unsigned.blf"}, "unsigned.blf"},
        {{"--from", "candump", "letter.txt"}, "letter.txt"},
        {{"empty.asc"}, "empty.asc"},
        {{"good.log", "random.blf"}, "random.blf"}, // one bad input among good ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir.path / "keep.trc", "old");
        std::vector<std::string> args;
        for (const std::string& a : c.inputs)
            args.push_back(a.starts_with("--") || a == "candump" ? a : (dir.path / a).string());
        args.push_back((dir.path / "keep.trc").string());
        const Result r = convert(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("tracelet-convert: " + c.name + " is not a trace this program reads"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(text_of(dir.path / "keep.trc"), "old");
    }
    // Standard input too.
    const Result r = convert({"--from", "asc", "-", (dir.path / "keep.trc").string()}, "no trace here\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("standard input is not a trace this program reads"), std::string::npos) << r.err;
    EXPECT_EQ(text_of(dir.path / "keep.trc"), "old");
}

// The output may not be any of the files being read, under whatever name.
TEST(Convert, OutputThatIsAnInputIsRefused)
{
    TempDir dir;
    const std::string trace = "(1.000000) can0 123#01\n";
    put(dir.path / "in.log", trace);
    std::filesystem::create_directories(dir.path / "sub");
    // Links need rights that a Windows user (or wine) may lack; their cases are left out there.
    std::error_code no_links;
    std::filesystem::create_symlink(dir.path / "in.log", dir.path / "link.log", no_links);
    put(dir.path / "run_0001.log", trace);
    put(dir.path / "run_0002.log", "(2.000000) can0 124#02\n");
    const std::string in = (dir.path / "in.log").string();
    struct Case {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{in, in}, "the same path"},
        {{in, (dir.path / "link.log").string()}, "a link to the input"},
        {{(dir.path / "link.log").string(), in}, "the input through a link"},
        {{in, (dir.path / "sub" / ".." / "in.log").string()}, "another spelling"},
        {{(dir.path / "run_0001.log").string(), (dir.path / "run_0002.log").string()}, "another part"},
        {{(dir.path / "run_0002.log").string(), (dir.path / "run_0003.log").string()}, "a further part"},
        {{(dir.path / "run_0001.log").string(), in, (dir.path / "run_0001.log").string()}, "a later input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (no_links && std::string_view(c.what).find("link") != std::string_view::npos)
            continue;
        const Result r = convert(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("choose another output file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(text_of(dir.path / "in.log"), trace);
    EXPECT_EQ(text_of(dir.path / "run_0001.log"), trace);
    EXPECT_EQ(text_of(dir.path / "run_0002.log"), "(2.000000) can0 124#02\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "run_0003.log"));
}

// Inputs go in the order of their start times, whatever order they were named in; a gap in a
// recording is told.
TEST(Convert, InputsAreOrderedByStartAndAMissingPartIsTold)
{
    TempDir dir;
    put(dir.path / "later.log", "(20.000000) can0 002#02\n(21.000000) can0 003#03\n");
    put(dir.path / "earlier.log", "(10.500000) can0 001#01\n");
    Result r = convert({(dir.path / "later.log").string(), (dir.path / "earlier.log").string(),
                        (dir.path / "all.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(dir.path / "all.log"), "(0000000010.500000) can0 001#01\n"
                                             "(0000000020.000000) can0 002#02\n"
                                             "(0000000021.000000) can0 003#03\n");
    EXPECT_EQ(r.err,
              "tracelet-convert: Inputs joined in the order of their start times: earlier.log later.log\n");

    // ASC has no wall-clock start: the order given is kept, and said to be.
    put(dir.path / "a.asc", "base hex timestamps absolute\r\n0.000000 1 123 Rx d 1 01\r\n");
    put(dir.path / "b.asc", "base hex timestamps absolute\r\n0.000000 1 124 Rx d 1 02\r\n");
    r = convert(
        {(dir.path / "a.asc").string(), (dir.path / "b.asc").string(), (dir.path / "ab.log").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("order given: a.asc has no wall-clock start time"), std::string::npos) << r.err;

    put(dir.path / "run_0001.log", "(1.000000) can0 001#01\n");
    put(dir.path / "run_0003.log", "(3.000000) can0 003#03\n");
    r = convert({(dir.path / "run_0001.log").string(), (dir.path / "run.asc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tracelet-convert: Part 2 of the recording is missing\n");
}

// --quiet silences the totals, never what was left out; --strict makes anything left out a failure.
TEST(Convert, LeftOutIsAlwaysToldAndStrictRefusesIt)
{
    TempDir dir;
    put(dir.path / "in.asc", asc_capture);
    const std::string in = (dir.path / "in.asc").string();
    Result r = convert({"--quiet", in, (dir.path / "q.log").string()});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Not written (candump cannot carry them): 1 capture fact, 1 marker, 1 LIN frame\n"
                     "Could not be read: 1 line or record\n");

    put(dir.path / "keep.log", "old");
    r = convert({"--strict", in, (dir.path / "keep.log").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--strict: something was left out, so keep.log was not written"), std::string::npos)
        << r.err;
    EXPECT_EQ(text_of(dir.path / "keep.log"), "old");
    // With nothing left out, --strict writes as usual.
    put(dir.path / "clean.log", "(1.000000) can0 123#01\n");
    r = convert({"--strict", (dir.path / "clean.log").string(), (dir.path / "keep.log").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(dir.path / "keep.log"), "(0000000001.000000) can0 123#01\n");
}

} // namespace
} // namespace tvr
