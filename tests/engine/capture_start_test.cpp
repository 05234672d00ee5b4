// The time of day of a capture's time zero in the files that carry one (BLF, TRC, candump log): taken
// when the first frame arrives, written into the recording and the export, and kept by an opened trace.
#include "fake_window.h"
#include "wall_time.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tvr::testing {
namespace {

constexpr std::int64_t first_frame_ns = 1'766'400'000'250'000'000; // whole milliseconds: BLF's resolution
constexpr std::int64_t second_ns = 1'000'000'000;

TEST(CaptureStart, DemoRecordingAndExportCarryTheTimeOfDayOfTheFirstFrame)
{
    const std::array<std::string, 3> extensions = {".blf", ".trc", ".log"};
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const std::string& extension = extensions[i];
        SCOPED_TRACE(extension);
        TempDir dir;
        FakeWindow window;
        FakeClock clock;
        Engine engine{window, clock};
        window.record = true;
        engine.capture().set_recording_path(dir / ("run" + extension));
        clock.wall = wall_at(first_frame_ns - 3 * second_ns); // Start is pressed ...
        engine.start_capture(true);
        clock.wall = wall_at(first_frame_ns); // ... the first frames come with the first tick
        engine.tick();
        clock.wall = wall_at(first_frame_ns + 10 * second_ns);
        engine.tick();
        engine.stop_capture();
        EXPECT_EQ(engine.capture().start_unix_ns(), first_frame_ns);

        const Trace recorded = read_trace(dir / ("run_0001" + extension));
        ASSERT_EQ(recorded.frames.size(), 48u);
        EXPECT_EQ(first_frame_wall(recorded), first_frame_ns);

        engine.export_to(dir / ("export" + extension));
        const Trace exported = read_trace(dir / ("export" + extension));
        ASSERT_EQ(exported.frames.size(), 48u);
        EXPECT_EQ(first_frame_wall(exported), first_frame_ns);

        // An opened trace keeps its own start, through an export in another format.
        clock.wall = wall_at(first_frame_ns + 3600 * second_ns);
        engine.open_trace(dir / ("run_0001" + extension));
        const std::string other = extensions[(i + 1) % extensions.size()];
        engine.export_to(dir / ("again" + other));
        const Trace again = read_trace(dir / ("again" + other));
        ASSERT_EQ(again.frames.size(), 48u);
        EXPECT_EQ(first_frame_wall(again), first_frame_ns);
    }
}

TEST(CaptureStart, OpenedAscTraceHasNoStart)
{
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    clock.wall = wall_at(first_frame_ns);
    Engine engine{window, clock};
    engine.start_capture(true);
    engine.tick();
    engine.stop_capture();
    engine.export_to(dir / "capture.asc");
    // ASC has no date: the trace opened from it has no start, whatever the time now.
    engine.open_trace(dir / "capture.asc");
    EXPECT_EQ(engine.capture().start_unix_ns(), 0);
    engine.export_to(dir / "capture.log");
    const std::string log = read_file(dir / "capture.log");
    EXPECT_EQ(log.rfind("(0000000000.000000) can0 600#", 0), 0u) << log.substr(0, 100);
}

} // namespace
} // namespace tvr::testing
