// tracelet-record on conditions against simulated loggers: every event part holds the logger's
// traffic whole from its pre-trigger time to its post-trigger time, also when the logger is pulled.
#include "pattern_check.h"
#include "program.h"
#include "temp_dir.h"

#include "core/formats/trace.h"
#include "core/recording/recorder.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

const std::filesystem::path program = TRACELET_RECORD_SIM;

// Reads each part as a trace of its own, because the tests need the limits of every event and
// read_trace would join the parts. Numbering starts at 1 and ends at the first missing number;
// without part 1 the result is empty.
std::vector<Trace> event_parts(const std::filesystem::path& path)
{
    std::vector<Trace> out;
    for (std::uint32_t n = 1; std::filesystem::exists(Recorder::part_path(path, n)); ++n) {
        const std::filesystem::path part = Recorder::part_path(path, n);
        out.push_back(read_trace_bytes(recording_format(part), file_text(part)));
    }
    return out;
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa". An empty text to look for would match at every position.
std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(RecordEvents, EveryEventHoldsItsWindowWholeAndNoFrameTwice)
{
    TempDir dir;
    const std::filesystem::path path = dir.path / "run.asc";
    // Armed at the start and again at each event's end: 0.3 s of waiting, 0.3 s to the stop.
    Finished f = run_program(program,
                             {"--start-on", "after 0.3s", "--stop-on", "after 0.3s", "--pre", "0.1s",
                              "--post", "100ms", "--duration", "2.5", path.string()},
                             dir.path, {"TVR_SIM=model=9 fps=4000"});
    ASSERT_TRUE(f.exited);
    EXPECT_EQ(f.status, 0) << f.err;
    const std::vector<Trace> parts = event_parts(path);
    // One cycle takes at most about 0.7 s: 0.3 s waiting, 0.3 s to the stop and 0.1 s after it.
    // The 2.5 s run has room for three, and asking for two leaves slack for a slow start.
    ASSERT_GE(parts.size(), 2u) << f.out;
    EXPECT_EQ(count_of(f.out, " summary: "), parts.size()) << f.out;
    std::uint64_t total = 0;
    const double hz = parts[0].summary.tick_hz;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i + 1));
        const std::vector<Frame>& frames = parts[i].frames;
        // Must end the test, since front() and back() below are undefined on an empty vector.
        ASSERT_FALSE(frames.empty());
        // Checked for each part alone, because the traffic between two events is left out on
        // purpose and would break the pattern across parts.
        EXPECT_TRUE(continuous_pattern(frames));
        total += frames.size();
        // Pre 0.1 s, 0.3 s to the stop, post 0.1 s; the last event may be cut by the duration.
        const double span = static_cast<double>(frames.back().time - frames.front().time) / hz;
        if (i + 1 < parts.size()) {
            // The full window is 0.1 + 0.3 + 0.1 = 0.5 s, with 0.05 s allowed either way.
            EXPECT_GT(span, 0.45);
            EXPECT_LT(span, 0.55);
            // The next event starts after this one ended: nothing is written twice.
            EXPECT_GT(parts[i + 1].frames.front().time, frames.back().time);
        }
        EXPECT_TRUE(parts[i].capture_line);
    }
    // The closing line counts the frames written to the event parts, not all that the logger sent.
    EXPECT_EQ(stopped_frames(f.out), total) << f.out;
}

// At 4000 frames per second the unplug after 4000 frames comes at about 1 s. The event started at
// about 0.2 s and has no stop condition, so it is still open then and exactly one part is
// expected.
TEST(RecordEvents, UnplugDuringAnEventEndsItsPartWithTheReason)
{
    TempDir dir;
    const std::filesystem::path path = dir.path / "run.asc";
    Finished f = run_program(program, {"--start-on", "after 0.2s", "--pre", "0.1s", path.string()}, dir.path,
                             {"TVR_SIM=model=9 fps=4000 unplug_after=4000"});
    ASSERT_TRUE(f.exited);
    EXPECT_EQ(f.status, 1) << f.err;
    const std::vector<Trace> parts = event_parts(path);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(continuous_pattern(parts[0].frames));
    EXPECT_NE(parts[0].stop_reason, "");
    EXPECT_EQ(stopped_frames(f.out), parts[0].frames.size()) << f.out;
}

TEST(RecordEvents, ConditionsThatAreNotValidPointAtTheToken)
{
    TempDir dir;
    // The whole of standard error is compared, the marker line included. Columns count from 1 and
    // the condition is indented by two spaces, so column 26, the second ">", has its marker after
    // 27 spaces. A name is underlined in full, 11 marks for EngineSpeed.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--start-on", "id 0x123 or EngineSpeed >> 3"},
         "tracelet-record: --start-on: column 26: expected a number or a value text after EngineSpeed, found "
         "\">\"\n  id 0x123 or EngineSpeed >> 3\n                           ^\n"},
        {{"--stop-on", "EngineSpeed > 3"},
         "tracelet-record: --stop-on: column 1: no signal database is loaded for EngineSpeed; load one "
         "(tracelet-record --dbc FILE)\n  EngineSpeed > 3\n  ^^^^^^^^^^^\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--demo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back((dir.path / "run.asc").string());
        Finished f = run_program(TRACELET_RECORD, args, dir.path);
        ASSERT_TRUE(f.exited);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "run_0001.asc"));
    }
    // Only the status is checked here: a pre time without a start condition, a post time without a
    // stop condition, an unknown unit and a zero length.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--pre", "10s"},
                                               {"--post", "1s", "--start-on", "mark"},
                                               {"--keep", "20XB"},
                                               {"--split-time", "0s"}}) {
        std::vector<std::string> args{"--demo"};
        args.insert(args.end(), bad.begin(), bad.end());
        args.push_back((dir.path / "run.asc").string());
        Finished f = run_program(TRACELET_RECORD, args, dir.path);
        EXPECT_EQ(f.status, 2) << bad[0];
    }
}

} // namespace
} // namespace tvr::testing
