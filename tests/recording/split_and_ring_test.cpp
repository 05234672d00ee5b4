#include "core/formats/trace.h"
#include "core/recording/file_ring.h"
#include "core/recording/pre_trigger_ring.h"
#include "core/recording/recorder.h"
#include "tests/recording/recorder_test_util.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

using namespace tvr::recorder_test;

std::vector<std::uint64_t> ring_times(PreTriggerRing& ring)
{
    std::vector<std::uint64_t> out;
    ring.drain([&](const Frame& f) { out.push_back(f.time); },
               [&](const MarkerEvent& m) { out.push_back(1000000 + m.number); });
    return out;
}

TEST(PreTriggerRing, KeepsTheWindowBeforeTheNewestFrame)
{
    PreTriggerRing ring(10, 1000, 1 << 20);
    for (std::uint64_t t = 0; t <= 30; t += 5)
        ring.push(classic(t, {}));
    // 30 is the newest: 20, 25 and 30 are at most 10 ticks older.
    EXPECT_EQ(ring_times(ring), (std::vector<std::uint64_t>{20, 25, 30}));
    EXPECT_TRUE(ring.empty());
    // A trigger at a later time than the newest frame takes the window from the trigger.
    for (std::uint64_t t = 40; t <= 50; t += 5)
        ring.push(classic(t, {}));
    ring.drop_before_window(58);
    EXPECT_EQ(ring_times(ring), (std::vector<std::uint64_t>{50}));
    // A zero window keeps only frames at the trigger's own time.
    PreTriggerRing none(0, 1000, 1 << 20);
    none.push(classic(7, {}));
    none.push(classic(8, {}));
    none.push(classic(8, {}));
    EXPECT_EQ(ring_times(none), (std::vector<std::uint64_t>{8, 8}));
}

TEST(PreTriggerRing, FrameAndMemoryBoundsDropTheOldest)
{
    struct Case {
        std::size_t frames;
        std::size_t bytes;
        std::size_t bound;
    } cases[] = {
        {5, 1 << 20, 5}, {1000, 3 * sizeof(Frame) + 50, 3}, {1000, 10, 1}, // never below one frame
    };
    for (const Case& c : cases) {
        PreTriggerRing ring(1'000'000, c.frames, c.bytes);
        EXPECT_EQ(ring.capacity_bound(), c.bound);
        for (std::uint64_t t = 0; t < 100; ++t)
            ring.push(classic(t, {}));
        EXPECT_EQ(ring.size(), c.bound);
        EXPECT_EQ(ring.bound_drops(), 100 - c.bound);
        EXPECT_LE(ring.memory(), c.bound * sizeof(Frame));
        std::vector<std::uint64_t> expected;
        for (std::uint64_t t = 100 - c.bound; t < 100; ++t)
            expected.push_back(t);
        EXPECT_EQ(ring_times(ring), expected);
    }
}

TEST(PreTriggerRing, MemoryGrowsWithWhatIsHeld)
{
    PreTriggerRing ring(1'000'000, 1'000'000, std::size_t{1} << 30);
    EXPECT_EQ(ring.memory(), 0u);
    for (std::uint64_t t = 0; t < 100; ++t)
        ring.push(classic(t, {}));
    EXPECT_LE(ring.memory(), 256 * sizeof(Frame)); // doubling from 64, not the bound
    ring.clear();
    EXPECT_EQ(ring.memory(), 0u);
}

TEST(PreTriggerRing, MarksStayBetweenTheirFrames)
{
    PreTriggerRing ring(10, 3, 1 << 20);
    ring.push_marker({0, 0, 1}); // before any frame, dropped with the first frame the bound drops
    ring.push(classic(1, {}));
    ring.push(classic(2, {}));
    ring.push_marker({0, 2, 2});
    ring.push(classic(3, {}));
    ring.push(classic(4, {})); // drops frame 1 and the mark before it
    ring.push_marker({0, 4, 3});
    EXPECT_EQ(ring_times(ring), (std::vector<std::uint64_t>{2, 1000002, 3, 4, 1000003}));
}

// Frame times of every part of a recording.
std::vector<std::vector<std::uint64_t>> part_times(const fs::path& path, std::uint32_t parts)
{
    std::vector<std::vector<std::uint64_t>> out;
    for (std::uint32_t n = 1; n <= parts; ++n) {
        const Trace t = read_trace_bytes(recording_format(path), read(Recorder::part_path(path, n)));
        out.emplace_back();
        for (const Frame& f : t.frames)
            out.back().push_back(f.time);
    }
    return out;
}

TEST(RecorderSplitTime, PartsHoldWholePeriodsFromTheFirstFrame)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    {
        Recorder r(path, 4000, 1 << 20, 1000);
        r.set_split_time(100);
        // Periods from 50: [50,150), [150,250), ...; nothing from 250 to 449 makes no empty part.
        for (std::uint64_t t : {50, 60, 149, 150, 249, 450, 451, 650})
            r.append(classic(t, {}));
        r.close();
        EXPECT_EQ(r.parts(), 4u);
    }
    EXPECT_EQ(part_times(path, 4),
              (std::vector<std::vector<std::uint64_t>>{{50, 60, 149}, {150, 249}, {450, 451}, {650}}));
    EXPECT_FALSE(fs::exists(Recorder::part_path(path, 5)));
}

TEST(RecorderSplitTime, SizeStillSplitsInsideAPeriodAndFirstPartNumberCarriesOn)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    {
        Recorder r(path, 4000, 1 << 20, 2, create_part_file, 7);
        r.set_split_time(100);
        for (std::uint64_t t : {0, 1, 2, 100})
            r.append(classic(t, {}));
        r.close();
        EXPECT_EQ(r.parts(), 9u);
    }
    EXPECT_FALSE(fs::exists(Recorder::part_path(path, 1)));
    std::vector<std::vector<std::uint64_t>> got;
    for (std::uint32_t n = 7; n <= 9; ++n) {
        const Trace t = read_trace_bytes(recording_format(path), read(Recorder::part_path(path, n)));
        got.emplace_back();
        for (const Frame& f : t.frames)
            got.back().push_back(f.time);
    }
    EXPECT_EQ(got, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {2}, {100}}));
}

TEST(FileRing, RemovesTheOldestClosedPartsPastSizeOrAge)
{
    Scratch s;
    auto make = [&](const char* name, std::size_t bytes) {
        const fs::path p = s.dir / name;
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p;
    };
    {
        FileRing ring({250, 0});
        ring.closed(make("a", 100), 1);
        ring.closed(make("b", 100), 2);
        EXPECT_TRUE(ring.prune(50, 3).empty()); // 250 in all: within
        // The open part grew: the oldest closed one goes, never the open one.
        EXPECT_EQ(ring.prune(60, 4), (std::vector<fs::path>{s.dir / "a"}));
        EXPECT_EQ(ring.closed_bytes(), 100u);
        ring.closed(make("c", 100), 5);
        EXPECT_EQ(ring.prune(500, 6), (std::vector<fs::path>{s.dir / "b", s.dir / "c"}));
        EXPECT_EQ(names(s.dir), std::vector<std::string>{});
    }
    {
        const std::int64_t hour = 3'600'000'000'000;
        FileRing ring({0, hour});
        ring.closed(make("d", 10), 0);
        ring.closed(make("e", 10), hour / 2);
        EXPECT_TRUE(ring.prune(0, hour).empty());
        EXPECT_EQ(ring.prune(0, hour + 1), (std::vector<fs::path>{s.dir / "d"}));
        // A part removed by someone else counts as removed.
        fs::remove(s.dir / "e");
        EXPECT_EQ(ring.prune(0, 2 * hour), (std::vector<fs::path>{s.dir / "e"}));
        EXPECT_EQ(ring.closed_parts(), 0u);
    }
}

} // namespace
} // namespace tvr
