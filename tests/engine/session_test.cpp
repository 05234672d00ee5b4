// A whole demo session through the window boundary: recording file, start, ticks, markers, filter,
// a recording across several parts, stop, export and clear.
#include "core/recording/recording.h"
#include "fake_window.h"

#include "core/formats/asc/asc_lines.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tvr::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start + 2));
        start = end + 2;
    }
    return lines;
}

TEST(Session, DemoWithRecordingMarkersFilterExportAndClear)
{
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    window.chosen_file = dir / "session.asc";
    engine.choose_recording_file();
    EXPECT_TRUE(window.record);
    EXPECT_EQ(engine.status(), "Recording: " + (dir / "session.asc").string() + " (numbered parts)");
    window.split = split_8mb;

    engine.start_capture(true);
    ASSERT_TRUE(engine.active());
    // Marks land on the newest frame of the tick: frame 24 t - 1 after t ticks.
    std::vector<std::pair<std::uint32_t, unsigned>> marks; // demo frame number, mark number
    const auto run_ticks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(std::chrono::milliseconds(200));
            engine.tick();
        }
    };
    run_ticks(10);
    engine.add_marker(1);
    marks.emplace_back(239, 1);
    EXPECT_EQ(engine.status(), "Mark 1 added at 1.992 s.  1 marker event.");

    window.include = u"60?";
    window.exclude = u"0x605";
    engine.apply_filter();
    EXPECT_EQ(window.include, u"0x60?");
    EXPECT_EQ(engine.list().visible().size(), 22u); // 11 identifiers on 2 buses

    run_ticks(7000);
    engine.add_marker(2);
    marks.emplace_back(24 * 7010 - 1, 2);
    window.scroll = true;
    engine.refresh(true);
    run_ticks(500);
    engine.add_marker(3);
    marks.emplace_back(24 * 7510 - 1, 3);
    run_ticks(2);
    const std::uint32_t produced = 24 * 7512;
    engine.stop_capture();

    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.status(), "Demo stopped. Capture is ready to export.");
    EXPECT_FALSE(engine.capture().dirty()); // the closed recording holds everything
    EXPECT_EQ(engine.capture().recorder()->count(), produced);
    // Memory kept the newest frames only; the first mark went with its frame.
    EXPECT_LE(engine.store().size(), recording_frame_limit);
    EXPECT_GE(engine.store().size(), recording_frame_limit - recording_trim);
    EXPECT_EQ(engine.store().back().raw_tick, demo_frame(produced - 1, 4000, false).raw_tick);
    ASSERT_EQ(engine.store().markers().size(), 2u);

    // The recording: every demo frame in order over several parts, each mark after its frame.
    std::vector<std::string> expected;
    std::size_t next_mark = 0;
    for (std::uint32_t n = 0; n < produced; ++n) {
        Frame frame = demo_frame(n, 4000, false);
        frame.time = frame.raw_tick;
        expected.push_back(asc(frame, 4000));
        if (next_mark < marks.size() && marks[next_mark].first == n) {
            MarkerEvent event{0, frame.time, marks[next_mark].second};
            expected.push_back(asc_marker(event, 4000));
            ++next_mark;
        }
    }
    expected.push_back("// NELVAR_CAPTURE 0 0\r\n");
    std::vector<std::string> recorded;
    int parts = 0;
    for (std::uint32_t part = 1; std::filesystem::exists(Recorder::part_path(dir / "session.asc", part));
         ++part) {
        const std::filesystem::path path = Recorder::part_path(dir / "session.asc", part);
        EXPECT_LE(std::filesystem::file_size(path), split_bytes(split_8mb)) << path;
        std::vector<std::string> lines = lines_of(read_file(path));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "// Nelvar continuous recording; session timestamps retained across parts\r\n");
        recorded.insert(recorded.end(), lines.begin() + 3, lines.end());
        ++parts;
    }
    EXPECT_EQ(parts, 2);
    ASSERT_EQ(recorded.size(), expected.size());
    EXPECT_TRUE(recorded == expected);

    // Export: the retained frames that pass the filter, with the marks still retained.
    window.chosen_file = dir / "export.asc";
    engine.export_command();
    EXPECT_EQ(window.file_choices.back(), FileChoice::export_can);
    // Memory holds the newest demo frames; the filter leaves out identifier 0x605, and each retained
    // mark comes just before the frame it was placed on.
    std::vector<std::string> expected_export = {
        "base hex timestamps absolute\r\n", "no internal events logged\r\n",
        "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n",
        "// NELVAR_CAPTURE 0 0\r\n"};
    std::size_t passing = 0;
    for (std::uint32_t n = produced - static_cast<std::uint32_t>(engine.store().size()); n < produced; ++n) {
        Frame frame = demo_frame(n, 4000, false);
        frame.time = frame.raw_tick;
        for (const auto& [marked, number] : marks)
            if (marked == n)
                expected_export.push_back(asc_marker(MarkerEvent{0, frame.time, number}, 4000));
        if (frame.id == 0x605)
            continue;
        expected_export.push_back(asc(frame, 4000));
        ++passing;
    }
    const std::vector<std::string> exported = lines_of(read_file(dir / "export.asc"));
    ASSERT_EQ(exported.size(), expected_export.size());
    EXPECT_TRUE(exported == expected_export);
    EXPECT_EQ(engine.status(), "Exported " + std::to_string(passing) + " frames and 2 marker events to ASC.");

    const std::size_t boxes = window.boxes.size();
    engine.clear_command();
    EXPECT_EQ(window.boxes.size(), boxes); // nothing unsaved: no question
    EXPECT_EQ(engine.status(), "Capture cleared.");
    EXPECT_TRUE(engine.store().empty());
    EXPECT_EQ(engine.capture().recorder(), nullptr);
    EXPECT_EQ(window.rows, 0u);
}

} // namespace
} // namespace tvr::testing
