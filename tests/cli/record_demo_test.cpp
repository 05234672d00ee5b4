#include "program.h"
#include "temp_dir.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "engine/capture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvr::testing {
namespace {

const std::filesystem::path program = TRACELET_RECORD;

TEST(RecordDemo, RecordsTheDemoUntilTheDurationEnds)
{
    struct Case {
        std::vector<std::string> options;
        bool lin;
        double seconds;
    } cases[] = {
        {{"--duration", "1"}, false, 1},
        {{"--lin", "9600", "--split", "250k", "--duration", "0.5"}, true, 0.5},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args{"--demo"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir.path / "run.asc").string());
        Finished f = run_program(program, args, dir.path);
        ASSERT_TRUE(f.exited);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.err, "");

        Trace trace = read_trace(dir.path / "run_0001.asc");
        EXPECT_EQ(trace.files.size(), 1u);
        EXPECT_EQ(trace.summary.unreadable, 0u);
        EXPECT_TRUE(trace.capture_line);
        EXPECT_FALSE(trace.integrity);
        EXPECT_EQ(trace.stop_reason, "");
        // Whole ticks of 24 frames, all of them on disk and counted in the closing line.
        ASSERT_GE(trace.frames.size(), 48u);
        EXPECT_EQ(trace.frames.size() % 24, 0u);
        EXPECT_EQ(stopped_frames(f.out), trace.frames.size()) << f.out;
        // The demo's traffic is 120 frames per second of its own time, which runs with the clock: the
        // recording spans no more than the duration and the tick that ended it.
        EXPECT_LE(trace.frames.back().time, static_cast<std::uint64_t>((c.seconds + 0.2) * 4000))
            << trace.frames.size() << " frames";
        for (std::uint32_t n = 0; n < trace.frames.size(); ++n) {
            Frame expected = demo_frame(n, 4000, c.lin);
            const Frame& got = trace.frames[n];
            ASSERT_EQ(got.id, expected.id) << n;
            ASSERT_EQ(got.bus, expected.bus) << n;
            ASSERT_EQ(got.time, expected.raw_tick) << n;
            ASSERT_EQ(got.flags, expected.flags) << n;
            ASSERT_EQ(got.checksum, expected.checksum) << n;
        }
        std::string text = file_text(dir.path / "run_0001.asc");
        EXPECT_TRUE(text.ends_with("// NELVAR_CAPTURE 0 0\r\n"));
    }
}

TEST(RecordDemo, ExistingRecordingIsNeverOverwritten)
{
    // A later part refuses the start too: the recording would otherwise end when it got there.
    struct Case {
        const char* existing;
        std::string err;
    } cases[] = {
        {"run_0001.asc", "Cannot create recording part; choose a new recording filename"},
        {"run_0002.asc", "run_0002.asc exists from an earlier recording; choose a new recording filename"},
    };
    for (Case& c : cases) {
        TempDir dir;
        std::filesystem::path part = dir.path / c.existing;
        if (part.filename() == "run_0001.asc")
            c.err += " (" + part.string() + ": File exists)"; // the part and the system's reason
        {
            std::ofstream(part) << "keep me";
        }
        // Names that only look alike belong to other recordings.
        for (const char* other : {"run_0002.asc.bak", "run_x0002.asc", "runs_0002.asc"})
            std::ofstream(dir.path / other) << "other";
        Finished f =
            run_program(program, {"--demo", "--duration", "0.2", (dir.path / "run.asc").string()}, dir.path);
        EXPECT_TRUE(f.exited);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, "tracelet-record: " + c.err + "\n");
        EXPECT_EQ(file_text(part), "keep me");
        if (part.filename() != "run_0001.asc") {
            EXPECT_FALSE(std::filesystem::exists(dir.path / "run_0001.asc"));
        }
    }
    TempDir dir;
    for (const char* other : {"run_0002.asc.bak", "run_x0002.asc", "runs_0002.asc"})
        std::ofstream(dir.path / other) << "other";
    Finished f =
        run_program(program, {"--demo", "--duration", "0.2", (dir.path / "run.asc").string()}, dir.path);
    EXPECT_EQ(f.status, 0) << f.err;
}

// Runs the children of a test in `dir`, where relative output names land.
struct InFolder {
    explicit InFolder(const std::filesystem::path& dir) : before(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

TEST(RecordDemo, CommandLinesThatAreNotValid)
{
    TempDir dir;
    InFolder here(dir.path);
    const std::string out = (dir.path / "o.asc").string();
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "Name the output file, for example run.asc"},
        {{"--lin", "1000", out}, "--lin takes 19200 or 9600, not \"1000\""},
        {{"--split", "512KB", out},
         "--split takes a size of 1MB or more (8MB, 500MB, 2GB) or 250k, not \"512KB\""},
        {{"--split", "8 furlongs", out},
         "--split takes a size of 1MB or more (8MB, 500MB, 2GB) or 250k, not"},
        {{"--split", "-3MB", out}, "--split takes a size of 1MB or more (8MB, 500MB, 2GB) or 250k, not"},
        {{"--device", "x", out}, "--device needs a device number from --list, not \"x\""},
        {{"--duration", "0", out}, "--duration needs a positive number of seconds, not \"0\""},
        {{"--duration"}, "--duration needs a value"},
        {{"--device", "1", "--serial", "A", out}, "Give either --device or --serial, not both"},
        {{"--demo", "--serial", "A", out}, "--demo records simulated traffic; it takes no device options"},
        {{"--list", out}, "--list takes no other options"},
        {{"--list", "--split", "8MB"}, "--list takes no other options"},
        {{out, out}, "Only one output file can be given"},
        {{"--colour", out}, "Unknown option --colour; a file name that starts with - goes after --"},
        {{"--demo", "-reverse"}, "Unknown option -reverse; a file name that starts with - goes after --"},
        // Names without a file name to number the parts by.
        {{"--demo", "--duration", "0.2", (dir.path / "sub/").string()},
         "The output must name a file, such as run.asc, not \""},
        {{"--demo", "--duration", "0.2", dir.path.string()},
         "The output must name a file, such as run.asc, not \""},
        {{"--demo", "--duration", "0.2", "."}, "The output must name a file, such as run.asc, not \".\""},
        {{"--demo", "--duration", "0.2", ".."}, "The output must name a file, such as run.asc, not \"..\""},
        {{"--demo", "--duration", "0.2", "-"}, "The output must name a file, such as run.asc, not \"-\""},
        {{"--demo", "--duration", "0.2", "--", "-"},
         "The output must name a file, such as run.asc, not \"-\""},
        {{"--demo", ""}, "The output file name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Finished f = run_program(program, c.args, dir.path);
        EXPECT_TRUE(f.exited);
        EXPECT_EQ(f.status, 2);
        EXPECT_TRUE(f.err.starts_with(std::string("tracelet-record: ") + c.reason)) << f.err;
        EXPECT_NE(f.err.find("\n\nUsage:"), std::string::npos) << f.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "o_0001.asc"));
    for (const char* made : {"sub", "._0001.asc", ".._0001.asc", "-_0001.asc", "_0001.asc"})
        EXPECT_FALSE(std::filesystem::exists(dir.path / made)) << made;
    // After "--" a name that starts with '-' is a file name.
    Finished dashed = run_program(program, {"--demo", "--duration", "0.2", "--", "-reverse.asc"}, dir.path);
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "-reverse_0001.asc"));

    Finished help = run_program(program, {"--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tracelet-record --list\n"));
    EXPECT_NE(help.out.find("or at 250,000 frames, whichever comes first"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
    Finished version = run_program(program, {"--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tracelet-record 2.0.0\n");
}

// Any part size from 1 MB on; a part then ends before it would grow past it.
TEST(RecordDemo, SplitTakesAnySizeFromOneMegabyte)
{
    TempDir dir;
    Finished f = run_program(
        program, {"--demo", "--split", "1MB", "--duration", "0.5", (dir.path / "s.log").string()}, dir.path);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find(", loss unknown, "), std::string::npos) << f.out; // the demo cannot lose
    EXPECT_TRUE(std::filesystem::exists(dir.path / "s_0001.log"));
}

// LIN to a format that cannot carry it is refused before anything is made, so that the next run with
// the same name is not refused for a file left by this one.
TEST(RecordDemo, LinToAFormatWithoutLinIsRefusedBeforeAnythingIsMade)
{
    TempDir dir;
    for (const char* name : {"lin.log", "lin.trc"}) {
        SCOPED_TRACE(name);
        for (int run = 0; run < 2; ++run) {
            Finished f = run_program(
                program, {"--demo", "--lin", "19200", "--duration", "0.3", (dir.path / name).string()},
                dir.path);
            EXPECT_EQ(f.status, 1);
            EXPECT_NE(f.err.find("cannot carry LIN frames (" + std::string(name) +
                                 "): choose a recording file ending in .asc, .blf"),
                      std::string::npos)
                << f.err;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with("lin")) << entry.path();
}

} // namespace
} // namespace tvr::testing
