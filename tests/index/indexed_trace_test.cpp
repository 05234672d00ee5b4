// Reading traces through the index gives what reading them whole gives: every frame at any
// position, the marks, the per-message figures and searches, for every line format, several block
// and stretch sizes, whole recordings, both line ends and cut-off ends.
#include "core/formats/index/indexed_trace.h"
#include "generated_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tvr {
namespace {

using test::Scratch;

struct Case {
    const char* format;
    std::uint32_t block_frames;
    std::uint64_t stretch_bytes;
    bool lf_only;
    bool cut;
    std::size_t parts;
};

std::string strip_cr(std::string bytes)
{
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    return bytes;
}

// Checks every way of reading the indexed trace against the whole reading of the same files.
void expect_same(const IndexedTrace& indexed, const Trace& whole)
{
    const IndexProgress progress = indexed.progress();
    ASSERT_TRUE(progress.done);
    ASSERT_EQ(progress.error, "");
    ASSERT_EQ(indexed.size(), whole.frames.size());
    EXPECT_EQ(indexed.tick_hz(), whole.summary.tick_hz);
    const ReadSummary summary = indexed.summary();
    EXPECT_EQ(summary.unreadable, whole.summary.unreadable);
    EXPECT_EQ(summary.recognised, whole.summary.recognised);
    EXPECT_EQ(summary.end_cut, whole.summary.end_cut);
    EXPECT_EQ(summary.start_unix_ns, whole.summary.start_unix_ns);
    EXPECT_EQ(summary.in_time_order, whole.summary.in_time_order);
    ASSERT_EQ(summary.skipped.size(), whole.summary.skipped.size());
    for (std::size_t i = 0; i < summary.skipped.size(); ++i) {
        EXPECT_EQ(summary.skipped[i].reason, whole.summary.skipped[i].reason);
        EXPECT_EQ(summary.skipped[i].count, whole.summary.skipped[i].count);
    }
    const TraceFacts facts = indexed.facts();
    EXPECT_EQ(facts.capture_line, whole.capture_line);
    EXPECT_EQ(facts.integrity, whole.integrity);
    EXPECT_EQ(facts.dropped, whole.dropped);
    EXPECT_EQ(facts.stop_reason, whole.stop_reason);

    // In order, in runs that cross blocks.
    std::vector<Frame> run(997);
    for (std::uint64_t at = 0; at < indexed.size(); at += run.size()) {
        const std::size_t got = indexed.read(at, run);
        ASSERT_EQ(got, std::min<std::uint64_t>(run.size(), indexed.size() - at));
        for (std::size_t i = 0; i < got; ++i)
            ASSERT_TRUE(test::same_frame(run[i], whole.frames[at + i])) << "frame " << at + i;
    }
    // At random positions, so that blocks are read out of order and the cache is turned over.
    std::mt19937 random(7);
    for (int i = 0; i < 400 && !whole.frames.empty(); ++i) {
        const std::uint64_t at = random() % whole.frames.size();
        ASSERT_TRUE(test::same_frame(indexed.at(at), whole.frames[at])) << "frame " << at;
        const std::uint64_t time = whole.frames[at].time;
        const auto expected = std::lower_bound(whole.frames.begin(), whole.frames.end(), time,
                                               [](const Frame& f, std::uint64_t t) { return f.time < t; });
        EXPECT_EQ(indexed.position_at_time(time),
                  static_cast<std::uint64_t>(expected - whole.frames.begin()));
    }
    EXPECT_EQ(indexed.position_at_time(~std::uint64_t{0} / 1'000'000'000), indexed.size());

    const std::vector<MarkerEvent> marks = indexed.markers();
    ASSERT_EQ(marks.size(), whole.markers.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].frame, whole.markers[i].frame);
        EXPECT_EQ(marks[i].time, whole.markers[i].time);
        EXPECT_EQ(marks[i].number, whole.markers[i].number);
    }

    test::expect_messages_as_whole(indexed, whole);
}

class IndexedReading : public ::testing::TestWithParam<Case> {};

TEST_P(IndexedReading, EqualsTheWholeReading)
{
    const Case c = GetParam();
    const TraceFormat& format = *format_named(c.format);
    Scratch scratch;
    const std::vector<Frame> frames = test::traffic(6000, 11);
    std::filesystem::path chosen;
    for (std::size_t p = 0; p < c.parts; ++p) {
        const std::size_t begin = frames.size() * p / c.parts;
        const std::size_t end = frames.size() * (p + 1) / c.parts;
        std::string bytes = test::written(format, frames, begin, end, 701,
                                          c.parts > 1 ? TraceRole::Recording : TraceRole::Export);
        if (c.lf_only)
            bytes = strip_cr(std::move(bytes));
        if (c.cut && p + 1 == c.parts)
            bytes.resize(bytes.size() - 9);
        const std::filesystem::path path =
            c.parts > 1 ? part_path(scratch.dir / ("run" + std::string(format.extensions[0])),
                                    static_cast<std::uint32_t>(p + 1))
                        : scratch.dir / ("trace" + std::string(format.extensions[0]));
        test::save(path, bytes);
        if (p == c.parts / 2 || c.parts == 1)
            chosen = path;
    }
    const Trace whole = read_trace(chosen, 1'000'000);
    ASSERT_EQ(whole.files.size(), c.parts);
    IndexedTrace indexed(format, trace_files(chosen),
                         {.block_frames = c.block_frames,
                          .stretch_bytes = c.stretch_bytes,
                          .threads = 4,
                          .cache_blocks = 8,
                          .head_bytes = 0});
    indexed.wait();
    expect_same(indexed, whole);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, IndexedReading,
    ::testing::Values(Case{"ASC", 4096, 1 << 20, false, false, 1}, Case{"ASC", 1, 4096, false, false, 1},
                      Case{"ASC", 37, 2048, true, true, 1}, Case{"ASC", 500, 1500, false, true, 40},
                      Case{"candump", 4096, 1 << 20, false, false, 1},
                      Case{"candump", 7, 1024, false, true, 1}, Case{"candump", 300, 3000, false, false, 40},
                      Case{"TRC", 4096, 1 << 20, false, false, 1}, Case{"TRC", 13, 2048, true, true, 1},
                      Case{"TRC", 250, 4000, false, true, 40}, Case{"BLF", 4096, 1 << 20, false, false, 1},
                      Case{"BLF", 50, 1024, false, true, 1}, Case{"BLF", 300, 3000, false, false, 40}));

// Readers whose state changes from line to line (relative times, interface names met on the way) are
// read again from the right state where a stretch was started from a guess.
TEST(IndexedReading, StateCarriedFromLineToLine)
{
    Scratch scratch;
    struct Text {
        const char* format;
        std::string bytes;
    };
    std::string relative = "date Mon Jan 4 10:00:00 am 2027\r\nbase hex  timestamps relative\r\n";
    std::string candump;
    for (int i = 0; i < 3000; ++i) {
        relative += "   0.001000 1  1" + std::to_string(i % 10) + "             Rx   d 1 0" +
                    std::to_string(i % 10) + "\r\n";
        // Names take buses in order of appearance: "usb" once at line 1000, then "dev" and "usb" from
        // line 2000 on, so that a reading that missed line 1000 gives "dev" the wrong bus.
        const char* name = i == 1000 ? "usb" : i < 2000 ? "elm" : i % 2 ? "dev" : "usb";
        candump += "(1700000000." + std::to_string(100000 + i) + ") " + name + " 12" +
                   std::to_string(i % 10) + "#0" + std::to_string(i % 10) + "\n";
    }
    for (const Text& text : {Text{"ASC", relative}, Text{"candump", candump}}) {
        const TraceFormat& format = *format_named(text.format);
        const std::filesystem::path path = scratch.dir / ("t" + std::string(format.extensions[0]));
        test::save(path, text.bytes);
        const Trace whole = read_trace(path);
        ASSERT_EQ(whole.frames.size(), 3000u) << text.format;
        IndexedTrace indexed(format, {path},
                             {.block_frames = 64, .stretch_bytes = 2048, .threads = 3, .head_bytes = 0});
        indexed.wait();
        expect_same(indexed, whole);
    }
}

// A search passes over blocks that hold no wanted message and finds what a search of every frame does.
TEST(IndexedReading, SearchesAsOverEveryFrame)
{
    Scratch scratch;
    const TraceFormat& format = *format_named("candump");
    std::vector<Frame> frames = test::traffic(20000, 5);
    frames[15000].id = 0x7AB; // the only one
    const std::filesystem::path path = scratch.dir / "t.log";
    test::save(path, test::written(format, frames, 0, frames.size(), 0, TraceRole::Export));
    const Trace whole = read_trace(path);
    IndexedTrace indexed(format, {path}, {.block_frames = 256, .stretch_bytes = 8192, .head_bytes = 0});
    indexed.wait();

    const KeyTest only = [](MessageKey key) { return (key.second & 0x1FFFFFFF) == 0x7AB; };
    std::uint64_t visited = 0;
    const auto found = indexed.scan(10, indexed.size(), true, &only, [&](std::uint64_t, const Frame& f) {
        ++visited;
        return f.id != 0x7AB;
    });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, 15000u);
    EXPECT_EQ(visited, 1u);
    EXPECT_FALSE(
        indexed.scan(15001, indexed.size(), true, &only, [](std::uint64_t, const Frame&) { return false; }));

    // Backward, with a test on the payload as well: the last frame of bus 2 whose first byte is 0x42.
    const KeyTest bus2 = [](MessageKey key) { return key.first == 2; };
    auto match = [](const Frame& f) { return f.bus == 2 && f.length > 0 && f.data[0] == 0x42; };
    std::optional<std::uint64_t> expected;
    for (std::size_t i = whole.frames.size(); i-- > 0 && !expected;)
        if (match(whole.frames[i]))
            expected = i;
    EXPECT_EQ(indexed.scan(0, indexed.size(), false, &bus2,
                           [&](std::uint64_t, const Frame& f) { return !match(f); }),
              expected);

    // A filter's count over the whole trace, and a cancelled scan that stops at once.
    std::uint64_t passed = 0;
    indexed.scan(0, indexed.size(), true, &bus2, [&](std::uint64_t, const Frame&) {
        ++passed;
        return true;
    });
    EXPECT_EQ(passed, static_cast<std::uint64_t>(std::count_if(whole.frames.begin(), whole.frames.end(),
                                                               [](const Frame& f) { return f.bus == 2; })));
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(indexed.scan(
        0, indexed.size(), true, nullptr, [](std::uint64_t, const Frame&) { return false; }, &cancel));
}

TEST(IndexedReading, FileChangedOnDiskIsAnError)
{
    Scratch scratch;
    const TraceFormat& format = *format_named("ASC");
    const std::vector<Frame> frames = test::traffic(3000, 3);
    const std::filesystem::path path = scratch.dir / "t.asc";
    const std::string bytes = test::written(format, frames, 0, frames.size(), 0, TraceRole::Export);
    test::save(path, bytes);
    IndexedTrace indexed(format, {path},
                         {.block_frames = 100, .stretch_bytes = 4096, .cache_blocks = 2, .head_bytes = 0});
    indexed.wait();
    test::save(path, bytes.substr(0, bytes.size() / 2));
    Frame frame{};
    try {
        for (std::uint64_t at = 0; at < indexed.size(); at += 100)
            indexed.read(at, std::span(&frame, 1));
        FAIL() << "a shrunk file read as before";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("changed on disk"), std::string::npos) << e.what();
    }
}

TEST(IndexedReading, FormatsWithoutCutsAreRefused)
{
    EXPECT_FALSE(IndexedTrace::can_index(*format_named("LIN CSV")));
    EXPECT_TRUE(IndexedTrace::can_index(*format_named("BLF")));
    EXPECT_THROW(IndexedTrace(*format_named("LIN CSV"), {}), std::runtime_error);
}

} // namespace
} // namespace tvr
