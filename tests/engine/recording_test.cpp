#include "core/recording/recording.h"
#include "fake_window.h"

#include <gtest/gtest.h>

#include "core/formats/asc/asc_lines.h"
#include "tests/support/part_refusal.h"

#include <fstream>
#include <stdexcept>

namespace tvr::testing {
namespace {

constexpr std::string_view header =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar continuous recording; session timestamps retained across parts\r\n";

// The recorded line of demo frame n of a fresh capture at 4000 ticks per second.
std::string asc_line(std::uint32_t n)
{
    Frame frame = demo_frame(n, 4000, false);
    frame.time = frame.raw_tick;
    return asc(frame, 4000);
}

struct RecordingTest : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    void SetUp() override
    {
        window.record = true;
        engine.capture().set_recording_path(dir / "run.asc");
    }
};

TEST_F(RecordingTest, DemoRecordsEveryFrameAndClosesOnStop)
{
    engine.start_capture(true);
    engine.tick();
    engine.add_marker(2); // running: written to the recording at once
    engine.tick();
    EXPECT_TRUE(engine.capture().dirty()); // a running recording leaves the data unsaved
    engine.stop_capture();
    EXPECT_FALSE(engine.capture().dirty());
    EXPECT_TRUE(engine.capture().recording_finished());
    EXPECT_EQ(engine.capture().recorder()->count(), 48u);

    std::string expected(header);
    for (std::uint32_t n = 0; n < 24; ++n)
        expected += asc_line(n);
    expected += "// NELVAR_MARKER 0.191500 2\r\n";
    for (std::uint32_t n = 24; n < 48; ++n)
        expected += asc_line(n);
    expected += "// NELVAR_CAPTURE 0 0\r\n";
    EXPECT_EQ(read_file(dir / "run_0001.asc"), expected);

    // A mark after the close exists only in memory.
    engine.add_marker(1);
    EXPECT_EQ(engine.store().markers().size(), 2u);
    EXPECT_TRUE(engine.capture().dirty());
    EXPECT_EQ(read_file(dir / "run_0001.asc"), expected);
    engine.finish_recording(); // closes only once
    EXPECT_EQ(read_file(dir / "run_0001.asc"), expected);
}

// "250,000 frames": a part ends after that many frames, although it is far above 8 MB by then.
TEST_F(RecordingTest, SplitByFramesEndsPartsAtTheFrameLimit)
{
    window.split = split_250k_frames;
    engine.start_capture(true);
    for (int i = 0; i < 250'000 / 24 + 1; ++i)
        engine.tick();
    engine.stop_capture();
    const auto line_count = [](const std::string& text) {
        std::size_t lines = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lines;
        return lines;
    };
    const std::string first = read_file(dir / "run_0001.asc");
    EXPECT_GT(first.size(), split_bytes(split_8mb));
    EXPECT_EQ(line_count(first), 3 + 250'000u);                         // header lines, then frames
    EXPECT_EQ(line_count(read_file(dir / "run_0002.asc")), 3 + 8 + 1u); // header, frames, capture line
    EXPECT_FALSE(std::filesystem::exists(dir / "run_0003.asc"));
}

TEST_F(RecordingTest, CaptureEndedByErrorWritesStopNote)
{
    engine.start_capture(true);
    engine.tick();
    engine.tick_failure("Host receive queue full; capture stopped");
    engine.tick(); // the next tick's collect finishes the recording
    const std::string text = read_file(dir / "run_0001.asc");
    EXPECT_TRUE(text.ends_with(
        "// NELVAR_CAPTURE 0 0\r\n// NELVAR_STOP Host receive queue full; capture stopped\r\n"))
        << text;
    EXPECT_EQ(engine.status(), "Host receive queue full; capture stopped");
}

TEST_F(RecordingTest, RefusedRecordings)
{
    engine.capture().set_recording_path({});
    try {
        engine.start_capture(true);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Choose recording filename first");
    }
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.status(), "Demo capture - simulated data; no USB device is open.");

    // A part that exists already: the demo runs on without recording.
    engine.capture().set_recording_path(dir / "taken.asc");
    std::ofstream(dir / "taken_0001.asc") << "keep";
    try {
        engine.start_capture(true);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), testing::part_exists_refusal(dir / "taken_0001.asc"));
    }
    EXPECT_TRUE(engine.active());
    EXPECT_EQ(engine.capture().recorder(), nullptr);
    engine.tick();
    EXPECT_EQ(engine.store().size(), 24u);
    EXPECT_EQ(read_file(dir / "taken_0001.asc"), "keep");
}

// A part file that takes `good_writes` writes and then refuses; with `flush_fails` every flush fails.
class FailingFile final : public TraceOutput {
public:
    explicit FailingFile(int good_writes, bool flush_fails = false)
        : good_writes(good_writes), flush_fails(flush_fails)
    {
    }
    void write(std::string_view bytes) override
    {
        if (good_writes-- <= 0)
            throw std::runtime_error("Disk recording failed; capture stopped");
        written += bytes.size();
    }
    std::uint64_t size() const override { return written; }
    void flush() override
    {
        if (flush_fails)
            throw std::runtime_error("Disk recording failed; capture stopped");
    }
    void close() override {}

private:
    int good_writes;
    bool flush_fails;
    std::uint64_t written = 0;
};

TEST_F(RecordingTest, WriteFailureEndsDemoButKeepsFramesUnsaved)
{
    engine.seams().recording_files = [](const std::filesystem::path&) {
        return std::make_unique<FailingFile>(1); // the header, written as the part is made
    };
    engine.start_capture(true);
    // 256 lines go out at once: the 11th tick's batch hits the failing write.
    for (int i = 0; i < 11; ++i)
        engine.tick();
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.status(), "Disk recording failed; capture stopped");
    EXPECT_EQ(engine.store().size(), 264u); // the whole batch stays in memory
    engine.tick();                          // finishing the broken recording keeps the first message
    EXPECT_EQ(engine.status(), "Disk recording failed; capture stopped");
    EXPECT_TRUE(engine.capture().dirty());
    // Nothing was saved: leaving the data asks first.
    window.answers = {MessageAnswer::no};
    engine.clear_command();
    EXPECT_EQ(engine.store().size(), 264u);
}

// A marker line that the recording refuses: the event is kept, the rest of the marking is not done.
TEST_F(RecordingTest, RefusedMarkerLineKeepsTheEventOnly)
{
    engine.seams().recording_files = [](const std::filesystem::path&) {
        return std::make_unique<FailingFile>(1); // the header, written as the part is made
    };
    engine.start_capture(true);
    engine.tick();
    std::string status_before;
    for (int i = 0; i < 300; ++i) {
        status_before = engine.status();
        try {
            engine.add_marker(1);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Disk recording failed; capture stopped");
            break;
        }
    }
    ASSERT_GT(engine.store().markers().size(), 1u);
    EXPECT_EQ(engine.status(), status_before);
    EXPECT_EQ(status_before, "Mark 1 added at 0.192 s.  " +
                                 std::to_string(engine.store().markers().size() - 1) + " marker events.");
}

// The recording fails only when it is closed, at Stop, while Stop also collects the last frames. The
// capture then ended with that failure: the status says so and an export carries it as the stop line.
TEST_F(RecordingTest, FailedCloseAtStopStillListsTheLastFrames)
{
    window.scroll = true;
    engine.seams().recording_files = [](const std::filesystem::path&) {
        return std::make_unique<FailingFile>(1000, true);
    };
    engine.start_capture(true);
    engine.tick();
    engine.capture().hand_over().queue(std::vector<Frame>{demo_frame(24, 4000, false)});
    try {
        engine.stop_capture();
        ADD_FAILURE() << "the failed close must reach the command";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Disk recording failed; capture stopped");
    }
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.store().size(), 25u);
    EXPECT_EQ(window.rows, 25u);
    EXPECT_EQ(engine.row_count(), 25u);
    EXPECT_TRUE(engine.capture().dirty());
    EXPECT_EQ(engine.status(), "Disk recording failed; capture stopped");

    engine.export_to(dir / "kept.asc");
    std::ifstream in(dir / "kept.asc", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("// NELVAR_STOP Disk recording failed; capture stopped\r\n"), std::string::npos)
        << text;
}

} // namespace
} // namespace tvr::testing
