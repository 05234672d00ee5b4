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

// Each test here builds an Opened, which saves generated traffic as an ASC file and reads it back
// both whole into memory and through an index cut into blocks. Plain loops over the whole trace
// then work out the expected answer, and the filter, extremes, find or export under test must
// match it. The scratch directory is declared first, so it is destroyed last and outlives the
// index opened on its file. The constructor waits for the index before returning, because the
// tests take the source's size as the end of their work.
struct Opened {
    test::Scratch scratch;
    Trace whole;
    std::unique_ptr<IndexedTrace> indexed;
    std::unique_ptr<VectorFrames> memory;

    explicit Opened(std::size_t frames, std::uint32_t block_frames = 300)
    {
        // Stretches long enough for blocks longer than a run of the filtered view.
        const std::uint64_t stretch_bytes = block_frames > 1000 ? 1 << 20 : 20000;
        const TraceFormat& format = *format_named("ASC");
        const std::filesystem::path path = scratch.dir / "t.asc";
        test::save(path, test::written(format, test::traffic(frames, 9), 0, frames, 997, TraceRole::Export));
        // The reference is read back from the file, not kept from the generator, so whatever the
        // text form rounds or drops is the same on both sides.
        whole = read_trace(path);
        indexed = std::make_unique<IndexedTrace>(
            format, std::vector{path},
            IndexOptions{.block_frames = block_frames, .stretch_bytes = stretch_bytes, .head_bytes = 0});
        indexed->wait();
        memory = std::make_unique<VectorFrames>(whole.frames, whole.markers, whole.summary.tick_hz);
    }
};

// Blocks of the index smaller and larger than the view's runs: work is cut at the blocks' ends.
class WholeTraceBlocks : public testing::TestWithParam<std::uint32_t> {};

TEST_P(WholeTraceBlocks, FilteredViewEqualsFilteringInMemory)
{
    // Runs once per block size in the suite below; the reference loop is the same for both.
    Opened t(30000, GetParam());
    const KeyTest keys = [](MessageKey key) { return key.first == 1 || key.second == 0x101; };
    // The length is checked first, so an empty frame passes without its data being looked at.
    const FrameTest even = [](const Frame& f) { return f.length == 0 || f.data[0] % 2 == 0; };
    // Source positions of the passing frames in ascending order, so expected[n] is the frame that
    // row n of the view must show.
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < t.whole.frames.size(); ++i)
        if (keys(message_key(t.whole.frames[i])) && even(t.whole.frames[i]))
            expected.push_back(i);

    // The casts give both list elements one type; a braced list of two different pointer types
    // could not be deduced.
    for (const FrameSource* source : {static_cast<const FrameSource*>(t.indexed.get()),
                                      static_cast<const FrameSource*>(t.memory.get())}) {
        FilteredFrames view(*source, keys, even, source->size(), nullptr, 4);
        ASSERT_TRUE(view.complete());
        ASSERT_EQ(view.size(), expected.size());
        // A fixed seed repeats the same rows on every run, and the random order makes reads jump
        // about the view instead of walking through it.
        std::mt19937 random(3);
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t row = random() % expected.size();
            ASSERT_EQ(view.source_position(row), expected[row]);
            ASSERT_TRUE(test::same_frame(view.at(row), t.whole.frames[expected[row]]));
        }
        std::vector<Frame> rows(5000);
        // The buffer asks for 5000 rows but only 100 remain, so the read must stop at the view's
        // end and leave the last row at index 99.
        ASSERT_EQ(view.read(expected.size() - 100, rows), 100u);
        EXPECT_TRUE(test::same_frame(rows[99], t.whole.frames[expected.back()]));
        // A mark in the view carries a row, not a source position, and marks on frames filtered
        // out are gone. With expected {2, 5, 9}, a mark on frame 5 becomes row 1; the binary
        // search relies on expected being sorted.
        std::vector<std::uint64_t> marked_rows;
        for (const MarkerEvent& m : t.whole.markers)
            if (keys(message_key(t.whole.frames[m.frame])) && even(t.whole.frames[m.frame]))
                marked_rows.push_back(static_cast<std::uint64_t>(
                    std::lower_bound(expected.begin(), expected.end(), m.frame) - expected.begin()));
        const std::vector<MarkerEvent> marks = view.markers();
        ASSERT_EQ(marks.size(), marked_rows.size());
        // Without this, a trace with no surviving marks would let the loop below pass without
        // checking anything.
        ASSERT_GT(marks.size(), 0u);
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_EQ(marks[i].frame, marked_rows[i]);
    }
    // The flag is set before the view is built, so not a single row may appear.
    std::atomic<bool> cancel{true};
    FilteredFrames cancelled(*t.indexed, keys, even, t.indexed->size(), &cancel);
    EXPECT_FALSE(cancelled.complete());
    EXPECT_EQ(cancelled.size(), 0u);
}

// The extremes of run r over every frame in memory.
RunExtremes extremes_in_memory(const Trace& whole, const KeyTest& keys, const SignalValue& value,
                               std::size_t r)
{
    RunExtremes e;
    // Run r is half open and the last one is clipped to the trace: with runs of 100 and 250
    // frames, run 2 covers 200 to 249.
    for (std::size_t i = r * extremes_run_frames;
         i < std::min(whole.frames.size(), (r + 1) * extremes_run_frames); ++i) {
        const Frame& f = whole.frames[i];
        // Frames of other keys or without a value leave the count alone, so a run with none
        // returns with count 0.
        if (!keys(message_key(f)) || !value(f))
            continue;
        const double v = *value(f);
        // The first value seeds the minimum and maximum, so the defaults never compete with it. It
        // then falls through to the lines below, so a run with a single value has equal first and
        // last.
        if (e.count++ == 0) {
            e.first = e.minimum = e.maximum = v;
            e.first_time = f.time;
        }
        e.last = v;
        e.last_time = f.time;
        e.minimum = std::min(e.minimum, v);
        e.maximum = std::max(e.maximum, v);
    }
    return e;
}

void expect_same_extremes(const RunExtremes& got, const RunExtremes& e, std::size_t r)
{
    // A differing count leaves this helper at once, as the other fields would mean little; the
    // caller's loop still goes on to the next run. Values are compared exactly because extremes
    // are picked from the signal's values, not summed.
    ASSERT_EQ(got.count, e.count) << r;
    EXPECT_EQ(got.first_time, e.first_time) << r;
    EXPECT_EQ(got.last_time, e.last_time) << r;
    EXPECT_EQ(got.first, e.first) << r;
    EXPECT_EQ(got.last, e.last) << r;
    EXPECT_EQ(got.minimum, e.minimum) << r;
    EXPECT_EQ(got.maximum, e.maximum) << r;
}

const KeyTest keys_0x103 = [](MessageKey key) { return key.second == 0x103; };
// High byte first: bytes 0x12 0x34 give 18 * 256 + 52 = 4660. A frame shorter than two bytes has
// no value and is not counted.
const SignalValue first_word = [](const Frame& f) -> std::optional<double> {
    if (f.length < 2)
        return std::nullopt;
    return f.data[0] * 256.0 + f.data[1];
};

TEST_P(WholeTraceBlocks, SignalExtremesEqualEveryFrame)
{
    Opened t(20000, GetParam());
    const std::vector<RunExtremes> runs =
        signal_extremes(*t.indexed, keys_0x103, first_word, t.indexed->size(), nullptr, 4);
    // Rounds up so a partial last run gets its own entry: 250 frames in runs of 100 give (250 +
    // 99) / 100 = 3.
    ASSERT_EQ(runs.size(), (t.whole.frames.size() + extremes_run_frames - 1) / extremes_run_frames);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const RunExtremes e = extremes_in_memory(t.whole, keys_0x103, first_word, r);
        // Makes sure that the comparison is between runs that hold values, not two empty ones.
        ASSERT_GT(e.count, 0u);
        expect_same_extremes(runs[r], e, r);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, WholeTraceBlocks, testing::Values(300u, 10000u));

// Work stopped partway keeps only what it finished whole: the filter's rows of whole runs before the
// first piece not counted, the extremes of runs every piece of which was read (the others empty).
TEST(WholeTrace, CancelledPartwayKeepsWholeRuns)
{
    Opened t(30000, 1000);
    std::atomic<bool> cancel{false};
    // A plain counter, not an atomic one, so the callbacks that raise it must not run on several
    // threads at once; both calls below pass 1 as their last argument.
    std::uint64_t seen = 0;
    const FrameTest stop_later = [&](const Frame&) {
        if (++seen == 14000)
            cancel = true;
        return true;
    };
    FilteredFrames view(
        *t.indexed, [](MessageKey) { return true; }, stop_later, t.indexed->size(), &cancel, 1);
    EXPECT_FALSE(view.complete());
    // Every frame passes: rows are positions, up to a run's end before frame 13999.
    EXPECT_GT(view.size(), 0u);
    EXPECT_LE(view.size(), 13999u);
    EXPECT_EQ(view.size() % FilteredFrames::run_frames, 0u);
    // As nothing is filtered out, the last row kept must be the frame at that same position.
    EXPECT_TRUE(test::same_frame(view.at(view.size() - 1), t.whole.frames[view.size() - 1]));

    // Both are shared with the second half. A flag left set would stop the extremes at the outset,
    // and a count already past 700 would never equal it again.
    cancel = false;
    seen = 0;
    const SignalValue stop_value = [&](const Frame& f) -> std::optional<double> {
        if (++seen == 700)
            cancel = true;
        // The call that cancels still returns the true value, so finished runs can be compared
        // with the reference for first_word.
        return first_word(f);
    };
    const std::vector<RunExtremes> runs =
        signal_extremes(*t.indexed, keys_0x103, stop_value, t.indexed->size(), &cancel, 1);
    ASSERT_EQ(runs.size(), (t.whole.frames.size() + extremes_run_frames - 1) / extremes_run_frames);
    // Length of the leading stretch of non-empty runs: counts 5, 4, 0, 0 give 2. The loop further
    // down then demands that nothing after that stretch holds values.
    std::size_t whole_runs = 0;
    while (whole_runs < runs.size() && runs[whole_runs].count > 0)
        ++whole_runs;
    EXPECT_GT(whole_runs, 0u);
    // Shows that the cancel took effect before the end of the trace.
    EXPECT_LT(whole_runs, runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r < whole_runs)
            expect_same_extremes(runs[r], extremes_in_memory(t.whole, keys_0x103, first_word, r), r);
        else
            EXPECT_EQ(runs[r].count, 0u) << r;
    }
}

// A source without blocks of its own is cut into pieces of 4096 positions.
TEST(WholeTrace, SignalExtremesInMemory)
{
    Opened t(20000);
    const std::vector<RunExtremes> runs =
        signal_extremes(*t.memory, keys_0x103, first_word, t.memory->size(), nullptr, 4);
    ASSERT_EQ(runs.size(), (t.whole.frames.size() + extremes_run_frames - 1) / extremes_run_frames);
    for (std::size_t r = 0; r < runs.size(); ++r)
        expect_same_extremes(runs[r], extremes_in_memory(t.whole, keys_0x103, first_word, r), r);
}

// The parallel find gives the nearest match in either direction, as a search of every frame does, with
// pieces small enough that the match lies in a later wave.
TEST(WholeTrace, FindInPiecesGivesTheNearestMatch)
{
    Opened t(30000);
    // The length check covers both bytes read after it.
    const auto match = [](const Frame& f) { return f.length > 1 && f.data[0] == 0x5A && f.data[1] < 0x40; };
    const KeyTest bus0 = [](MessageKey key) { return key.first == 0; };
    for (const FrameSource* source :
         {static_cast<const FrameSource*>(t.indexed.get()), static_cast<const FrameSource*>(t.memory.get())})
        for (std::uint64_t from : {0ull, 12345ull, 29999ull}) {
            std::optional<std::uint64_t> next, previous;
            // The forward search includes the starting frame, so from 29999 it still tests the
            // last one.
            for (std::uint64_t i = from; i < t.whole.frames.size() && !next; ++i)
                if (t.whole.frames[i].bus == 0 && match(t.whole.frames[i]))
                    next = i;
            // The backward search excludes the starting frame: the test compares before it
            // decrements, so the body sees from - 1 down to 0, and from 0 it never runs. The
            // matching call therefore gets the range 0 to from.
            for (std::uint64_t i = from; i-- > 0 && !previous;)
                if (t.whole.frames[i].bus == 0 && match(t.whole.frames[i]))
                    previous = i;
            std::atomic<std::uint64_t> looked{0};
            EXPECT_EQ(
                find_frame(*source, from, source->size(), true, &bus0, match, nullptr, &looked, 3, 1000),
                next);
            EXPECT_EQ(find_frame(*source, 0, from, false, &bus0, match, nullptr, nullptr, 3, 1000), previous);
            // Just an upper bound, because pieces beyond the nearest match may also have been
            // searched by the time it is found.
            EXPECT_LE(looked.load(), source->size());
        }
    // A find that matches nothing has looked at every frame of the bus, in pieces on many threads.
    std::uint64_t on_bus0 = 0;
    for (const Frame& f : t.whole.frames)
        on_bus0 += f.bus == 0 ? 1 : 0;
    const auto nothing = [](const Frame&) { return false; };
    for (const FrameSource* source : {static_cast<const FrameSource*>(t.indexed.get()),
                                      static_cast<const FrameSource*>(t.memory.get())}) {
        std::atomic<std::uint64_t> looked{0};
        EXPECT_EQ(find_frame(*source, 0, source->size(), true, &bus0, nothing, nullptr, &looked, 4, 1000),
                  std::nullopt);
        // Equality shows that no piece was skipped or counted twice, and that frames of other
        // buses are left out of the count.
        EXPECT_EQ(looked.load(), on_bus0);
    }
}

// A range of the indexed trace, and a filtered view, written to a file read back as the same frames
// and marks.
TEST(WholeTrace, ExportOfARangeAndOfAFilteredView)
{
    Opened t(20000);
    const std::filesystem::path out = t.scratch.dir / "range.asc";
    // The end is exclusive, so 5000 to 9000 is 4000 frames and frame i of the file is frame 5000 +
    // i of the trace.
    const SourceExport range = export_source(*t.indexed, 5000, 9000, *format_named("ASC"), out);
    EXPECT_EQ(range.frames, 4000u);
    const Trace back = read_trace(out);
    ASSERT_EQ(back.frames.size(), 4000u);
    for (std::size_t i = 0; i < back.frames.size(); ++i)
        ASSERT_TRUE(test::same_frame(back.frames[i], t.whole.frames[5000 + i])) << i;
    // Same half-open range for marks: one on frame 5000 counts, one on 9000 does not.
    std::size_t marks = 0;
    for (const MarkerEvent& m : t.whole.markers)
        marks += m.frame >= 5000 && m.frame < 9000 ? 1 : 0;
    EXPECT_EQ(back.markers.size(), marks);
    EXPECT_EQ(range.markers, marks);

    // 0x101 is 257, which leaves 1 and passes; 0x103 is 259, which leaves 3 and does not.
    const KeyTest fd_only = [](MessageKey key) { return key.second % 4 == 1; };
    FilteredFrames view(*t.indexed, fd_only, nullptr, t.indexed->size());
    const std::filesystem::path log = t.scratch.dir / "view.log";
    // The view is itself a frame source, so the range is given in its rows, not in positions of
    // the indexed trace.
    EXPECT_EQ(export_source(view, 0, view.size(), *format_named("candump"), log).frames, view.size());
    const Trace filtered = read_trace(log);
    ASSERT_EQ(filtered.frames.size(), view.size());
    EXPECT_TRUE(test::same_frame(filtered.frames.back(), view.at(view.size() - 1)));

    std::atomic<bool> cancel{true};
    // The target exists beforehand, so the test can tell that a cancelled export throws and leaves
    // the earlier content in place.
    test::save(t.scratch.dir / "kept.asc", "kept");
    EXPECT_THROW(
        export_source(*t.indexed, 0, 100, *format_named("ASC"), t.scratch.dir / "kept.asc", 0, &cancel),
        std::runtime_error);
    std::ifstream kept(t.scratch.dir / "kept.asc");
    std::string text;
    // Reads one word; had the file been removed or emptied, text would stay empty and the
    // comparison would fail.
    kept >> text;
    EXPECT_EQ(text, "kept");
}

} // namespace
} // namespace tvr
