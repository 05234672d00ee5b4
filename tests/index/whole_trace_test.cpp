// Whole-trace work over an indexed file gives what the same work over the frames in memory gives:
// the filtered view (its rows, their frames and marks) and a signal's run extremes.
#include "core/filtered_frames.h"
#include "core/formats/index/indexed_trace.h"
#include "core/formats/index/source_export.h"
#include "core/frame_search.h"
#include "core/signal_extremes.h"
#include "generated_trace.h"

#include <gtest/gtest.h>

#include <random>

namespace tvr {
namespace {

struct Opened {
    test::Scratch scratch;
    Trace whole;
    std::unique_ptr<IndexedTrace> indexed;
    std::unique_ptr<VectorFrames> memory;

    explicit Opened(std::size_t frames)
    {
        const TraceFormat& format = *format_named("ASC");
        const std::filesystem::path path = scratch.dir / "t.asc";
        test::save(path, test::written(format, test::traffic(frames, 9), 0, frames, 997, TraceRole::Export));
        whole = read_trace(path);
        indexed = std::make_unique<IndexedTrace>(
            format, std::vector{path},
            IndexOptions{.block_frames = 300, .stretch_bytes = 20000, .head_bytes = 0});
        indexed->wait();
        memory = std::make_unique<VectorFrames>(whole.frames, whole.markers, whole.summary.tick_hz);
    }
};

TEST(WholeTrace, FilteredViewEqualsFilteringInMemory)
{
    Opened t(30000);
    const KeyTest keys = [](MessageKey key) { return key.first == 1 || key.second == 0x101; };
    const FrameTest even = [](const Frame& f) { return f.length == 0 || f.data[0] % 2 == 0; };
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < t.whole.frames.size(); ++i)
        if (keys(message_key(t.whole.frames[i])) && even(t.whole.frames[i]))
            expected.push_back(i);

    for (const FrameSource* source : {static_cast<const FrameSource*>(t.indexed.get()),
                                      static_cast<const FrameSource*>(t.memory.get())}) {
        FilteredFrames view(*source, keys, even, source->size(), nullptr, 4);
        ASSERT_TRUE(view.complete());
        ASSERT_EQ(view.size(), expected.size());
        std::mt19937 random(3);
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t row = random() % expected.size();
            ASSERT_EQ(view.source_position(row), expected[row]);
            ASSERT_TRUE(test::same_frame(view.at(row), t.whole.frames[expected[row]]));
        }
        std::vector<Frame> rows(5000);
        ASSERT_EQ(view.read(expected.size() - 100, rows), 100u);
        EXPECT_TRUE(test::same_frame(rows[99], t.whole.frames[expected.back()]));
        std::vector<std::uint64_t> marked_rows;
        for (const MarkerEvent& m : t.whole.markers)
            if (keys(message_key(t.whole.frames[m.frame])) && even(t.whole.frames[m.frame]))
                marked_rows.push_back(static_cast<std::uint64_t>(
                    std::lower_bound(expected.begin(), expected.end(), m.frame) - expected.begin()));
        const std::vector<MarkerEvent> marks = view.markers();
        ASSERT_EQ(marks.size(), marked_rows.size());
        ASSERT_GT(marks.size(), 0u);
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_EQ(marks[i].frame, marked_rows[i]);
    }
    std::atomic<bool> cancel{true};
    FilteredFrames cancelled(*t.indexed, keys, even, t.indexed->size(), &cancel);
    EXPECT_FALSE(cancelled.complete());
    EXPECT_EQ(cancelled.size(), 0u);
}

TEST(WholeTrace, SignalExtremesEqualEveryFrame)
{
    Opened t(20000);
    const KeyTest keys = [](MessageKey key) { return key.second == 0x103; };
    const SignalValue value = [](const Frame& f) -> std::optional<double> {
        if (f.length < 2)
            return std::nullopt;
        return f.data[0] * 256.0 + f.data[1];
    };
    const std::vector<RunExtremes> runs =
        signal_extremes(*t.indexed, keys, value, t.indexed->size(), nullptr, 4);
    ASSERT_EQ(runs.size(), (t.whole.frames.size() + extremes_run_frames - 1) / extremes_run_frames);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        RunExtremes e;
        for (std::size_t i = r * extremes_run_frames;
             i < std::min(t.whole.frames.size(), (r + 1) * extremes_run_frames); ++i) {
            const Frame& f = t.whole.frames[i];
            if (!keys(message_key(f)) || !value(f))
                continue;
            const double v = *value(f);
            if (e.count++ == 0) {
                e.first = e.minimum = e.maximum = v;
                e.first_time = f.time;
            }
            e.last = v;
            e.last_time = f.time;
            e.minimum = std::min(e.minimum, v);
            e.maximum = std::max(e.maximum, v);
        }
        ASSERT_EQ(runs[r].count, e.count) << r;
        ASSERT_GT(e.count, 0u);
        EXPECT_EQ(runs[r].first_time, e.first_time);
        EXPECT_EQ(runs[r].last_time, e.last_time);
        EXPECT_EQ(runs[r].first, e.first);
        EXPECT_EQ(runs[r].last, e.last);
        EXPECT_EQ(runs[r].minimum, e.minimum);
        EXPECT_EQ(runs[r].maximum, e.maximum);
    }
}

// The parallel find gives the nearest match in either direction, as a search of every frame does, with
// pieces small enough that the match lies in a later wave.
TEST(WholeTrace, FindInPiecesGivesTheNearestMatch)
{
    Opened t(30000);
    const auto match = [](const Frame& f) { return f.length > 1 && f.data[0] == 0x5A && f.data[1] < 0x40; };
    const KeyTest bus0 = [](MessageKey key) { return key.first == 0; };
    for (const FrameSource* source :
         {static_cast<const FrameSource*>(t.indexed.get()), static_cast<const FrameSource*>(t.memory.get())})
        for (std::uint64_t from : {0ull, 12345ull, 29999ull}) {
            std::optional<std::uint64_t> next, previous;
            for (std::uint64_t i = from; i < t.whole.frames.size() && !next; ++i)
                if (t.whole.frames[i].bus == 0 && match(t.whole.frames[i]))
                    next = i;
            for (std::uint64_t i = from; i-- > 0 && !previous;)
                if (t.whole.frames[i].bus == 0 && match(t.whole.frames[i]))
                    previous = i;
            std::atomic<std::uint64_t> looked{0};
            EXPECT_EQ(
                find_frame(*source, from, source->size(), true, &bus0, match, nullptr, &looked, 3, 1000),
                next);
            EXPECT_EQ(find_frame(*source, 0, from, false, &bus0, match, nullptr, nullptr, 3, 1000), previous);
            EXPECT_LE(looked.load(), source->size());
        }
}

// A range of the indexed trace, and a filtered view, written to a file read back as the same frames
// and marks.
TEST(WholeTrace, ExportOfARangeAndOfAFilteredView)
{
    Opened t(20000);
    const std::filesystem::path out = t.scratch.dir / "range.asc";
    const SourceExport range = export_source(*t.indexed, 5000, 9000, *format_named("ASC"), out);
    EXPECT_EQ(range.frames, 4000u);
    const Trace back = read_trace(out);
    ASSERT_EQ(back.frames.size(), 4000u);
    for (std::size_t i = 0; i < back.frames.size(); ++i)
        ASSERT_TRUE(test::same_frame(back.frames[i], t.whole.frames[5000 + i])) << i;
    std::size_t marks = 0;
    for (const MarkerEvent& m : t.whole.markers)
        marks += m.frame >= 5000 && m.frame < 9000 ? 1 : 0;
    EXPECT_EQ(back.markers.size(), marks);
    EXPECT_EQ(range.markers, marks);

    const KeyTest fd_only = [](MessageKey key) { return key.second % 4 == 1; };
    FilteredFrames view(*t.indexed, fd_only, nullptr, t.indexed->size());
    const std::filesystem::path log = t.scratch.dir / "view.log";
    EXPECT_EQ(export_source(view, 0, view.size(), *format_named("candump"), log).frames, view.size());
    const Trace filtered = read_trace(log);
    ASSERT_EQ(filtered.frames.size(), view.size());
    EXPECT_TRUE(test::same_frame(filtered.frames.back(), view.at(view.size() - 1)));

    std::atomic<bool> cancel{true};
    test::save(t.scratch.dir / "kept.asc", "kept");
    EXPECT_THROW(
        export_source(*t.indexed, 0, 100, *format_named("ASC"), t.scratch.dir / "kept.asc", 0, &cancel),
        std::runtime_error);
    std::ifstream kept(t.scratch.dir / "kept.asc");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}

} // namespace
} // namespace tvr
