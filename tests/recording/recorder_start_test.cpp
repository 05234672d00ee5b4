// The wall-clock start of a recording in the formats that carry one: given after the header is on disk
// (the first frame comes later), it reaches every part, so that the parts line up when joined.
#include "core/formats/trace.h"
#include "core/recording/recorder.h"
#include "tests/recording/recorder_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tvr {
namespace {

using namespace tvr::recorder_test;

constexpr std::int64_t start_ns = 1'766'400'000'123'000'000; // whole milliseconds: BLF's resolution
constexpr std::int64_t second_ns = 1'000'000'000;

// The wall-clock time of the trace's first frame.
std::int64_t first_frame_wall(const Trace& t)
{
    return t.summary.start_unix_ns +
           static_cast<std::int64_t>(t.frames.at(0).time * (1'000'000'000 / t.summary.tick_hz));
}

TEST(RecorderStart, EveryPartCarriesTheStartGivenBeforeTheFirstFrame)
{
    for (const char* extension : {".blf", ".mf4", ".trc", ".log"}) {
        SCOPED_TRACE(extension);
        Scratch scratch;
        const fs::path path = scratch.dir / (std::string("run") + extension);
        const bool has_header = std::string(extension) != ".log"; // and capture facts
        {
            Recorder recorder(path, 4000, 1 << 20, 3);
            recorder.integrity(true, 2);
            // The header without a start reaches the disk before the first frame arrives (a candump
            // log has no header).
            recorder.tick(std::chrono::steady_clock::now() + std::chrono::seconds(2));
            ASSERT_EQ(read(Recorder::part_path(path, 1)).empty(), !has_header);
            recorder.set_start(start_ns);
            for (std::uint64_t second = 0; second < 7; ++second)
                recorder.append(classic(second * 4000, {1, 2}));
            recorder.set_start(start_ns + 60 * second_ns); // too late: changes nothing
            recorder.close();
            ASSERT_EQ(recorder.parts(), 3u);
        }
        for (std::uint32_t part = 1; part <= 3; ++part) {
            SCOPED_TRACE(part);
            const std::string bytes = read(Recorder::part_path(path, part));
            const Trace t = read_trace_bytes(*format_for_path(path), bytes);
            ASSERT_EQ(t.frames.size(), part < 3 ? 3u : 1u);
            EXPECT_EQ(t.summary.unreadable, 0u);
            EXPECT_EQ(first_frame_wall(t), start_ns + (part - 1) * 3 * second_ns);
            if (has_header) {
                EXPECT_TRUE(t.capture_line && t.integrity && t.dropped == 2);
            }
        }
        // Joined, the parts read as one recording on one time base.
        const Trace joined = read_trace(Recorder::part_path(path, 2));
        ASSERT_EQ(joined.frames.size(), 7u);
        EXPECT_EQ(first_frame_wall(joined), start_ns);
        EXPECT_EQ(joined.frames.back().time * (1'000'000'000 / joined.summary.tick_hz) -
                      joined.frames.front().time * (1'000'000'000 / joined.summary.tick_hz),
                  6u * second_ns);
    }
}

} // namespace
} // namespace tvr
