// The window's file commands with the candump log and TRC formats: a demo capture recorded to disk in
// numbered parts and exported, both read back frame for frame and opened again.
#include "fake_window.h"

#include "core/formats/trace.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

TEST(TextTraceFiles, DemoRecordedExportedAndOpenedAsCandumpLogAndTrc)
{
    for (const char* extension : {".log", ".trc"}) {
        SCOPED_TRACE(extension);
        TempDir dir;
        FakeWindow window;
        FakeClock clock;
        Engine engine{window, clock};
        window.record = true;
        engine.capture().set_recording_path(dir / (std::string("run") + extension));
        engine.start_capture(true);
        engine.tick();
        engine.add_marker(2);
        engine.tick();
        engine.stop_capture();
        ASSERT_TRUE(engine.capture().recording_finished());

        const Trace recorded = read_trace(dir / (std::string("run_0001") + extension));
        ASSERT_EQ(recorded.frames.size(), 48u);
        EXPECT_EQ(recorded.summary.unreadable, 0u);
        // TRC carries the mark, a candump log has no place for it.
        EXPECT_EQ(recorded.markers.size(), std::string(extension) == ".trc" ? 1u : 0u);

        const std::filesystem::path exported = dir / (std::string("export") + extension);
        engine.export_to(exported);
        const Trace back = read_trace(exported);
        ASSERT_EQ(back.frames.size(), 48u);
        for (std::size_t i = 0; i < back.frames.size(); ++i) {
            EXPECT_EQ(back.frames[i].id, recorded.frames[i].id);
            EXPECT_EQ(back.frames[i].bus, recorded.frames[i].bus);
            EXPECT_EQ(back.frames[i].flags, recorded.frames[i].flags);
            EXPECT_EQ(back.frames[i].length, recorded.frames[i].length);
        }

        engine.open_trace(exported);
        EXPECT_EQ(engine.store().size(), 48u);
    }
}

} // namespace
} // namespace tvr::testing
