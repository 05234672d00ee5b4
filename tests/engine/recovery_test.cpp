// What a window ended with nobody to ask keeps: the unsaved capture, whole, in a recovery trace named
// with its time, without a question.
#include "core/formats/trace.h"
#include "engine/recovery.h"
#include "fake_window.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

struct RecoveryTest : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
};

TEST_F(RecoveryTest, UnsavedCaptureIsStoppedAndWrittenWholeWithoutAQuestion)
{
    clock.wall = std::chrono::system_clock::from_time_t(1'800'000'000);
    engine.start_capture(true);
    engine.tick();
    engine.tick();
    engine.add_marker(2);
    ASSERT_TRUE(engine.active());
    // A filter that hides everything does not make the recovery trace any smaller.
    window.include = u"7FF";
    engine.apply_filter();

    const std::filesystem::path folder = dir / "data" / "recovery";
    const std::filesystem::path saved = save_for_recovery(engine, folder);
    EXPECT_FALSE(engine.active());
    EXPECT_FALSE(engine.capture().dirty());
    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text; // nobody was asked
    EXPECT_EQ(saved.parent_path(), folder);
    EXPECT_TRUE(saved.filename().string().starts_with("unsaved-capture-20")) << saved;
    const Trace trace = read_trace(saved);
    EXPECT_EQ(trace.frames.size(), engine.store().size());
    EXPECT_EQ(trace.frames.size(), 48u);
    ASSERT_EQ(trace.markers.size(), 1u);
    EXPECT_EQ(trace.markers[0].number, 2u);
    EXPECT_EQ(recovery_traces(folder), std::vector<std::filesystem::path>{saved});

    // Nothing unsaved: nothing written.
    EXPECT_TRUE(save_for_recovery(engine, folder).empty());
    // A second capture ended in the same second gets a name of its own.
    engine.start_capture(true);
    engine.tick();
    const std::filesystem::path second = save_for_recovery(engine, folder);
    EXPECT_NE(second, saved);
    EXPECT_EQ(recovery_traces(folder).size(), 2u);
}

TEST_F(RecoveryTest, NothingCapturedLeavesNoFolder)
{
    EXPECT_TRUE(save_for_recovery(engine, dir / "recovery").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "recovery"));
    EXPECT_TRUE(recovery_traces(dir / "recovery").empty());
}

} // namespace
} // namespace tvr::testing
