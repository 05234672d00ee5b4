// A recording on conditions, fed frame by frame with a controlled clock: which frames each event's
// parts hold, against the frames that were sent.
#include "core/formats/trace.h"
#include "core/recording/recording.h"
#include "trigger/condition.h"
#include "trigger_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace tvr {
namespace {

namespace fs = std::filesystem;
using namespace trigger_test;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t hz = 4000; // as ASC reads times back

class Scratch {
public:
    Scratch() : dir(fs::temp_directory_path() / ("tvr-events-" + std::to_string(std::random_device()())))
    {
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

std::string text_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint64_t> times_in(const fs::path& path)
{
    std::vector<std::uint64_t> out;
    for (const Frame& f : read_trace_bytes(recording_format(path), text_of(path)).frames)
        out.push_back(f.time);
    return out;
}

std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to)
{
    std::vector<std::uint64_t> out;
    for (std::uint64_t t = from; t <= to; ++t)
        out.push_back(t);
    return out;
}

TriggerPlan plan(const char* start, const char* stop, double pre, double post)
{
    TriggerPlan p;
    if (start) {
        p.start = condition_from_text(start, decoder());
        p.start_text = start;
    }
    if (stop) {
        p.stop = condition_from_text(stop, decoder());
        p.stop_text = stop;
    }
    p.pre_seconds = pre;
    p.post_seconds = post;
    return p;
}

std::unique_ptr<Recording> recording(const fs::path& path, TriggerPlan trigger, double split_seconds = 0,
                                     KeepLimits keep = {})
{
    RecordingPlan p;
    p.trigger = std::move(trigger);
    p.split_seconds = split_seconds;
    p.keep = keep;
    return std::make_unique<Recording>(path, hz, 1 << 20, 1'000'000, create_part_file, std::move(p),
                                       [] { return std::int64_t{1'799'006'398'000'000'000}; });
}

// One frame a tick from `from` to `to`; id 0x100 unless `ids` names another for a time.
void send(Recording& r, std::uint64_t from, std::uint64_t to, std::map<std::uint64_t, std::uint32_t> ids = {})
{
    for (std::uint64_t t = from; t <= to; ++t)
        r.append(can(ids.count(t) ? ids[t] : 0x100, t, {1, 2}));
}

TEST(Events, EachEventHoldsItsWindowOnceInAPartOfItsOwn)
{
    struct Case {
        const char* name;
        const char* start;
        const char* stop;
        double pre, post; // seconds: 0.01 s is 40 ticks
        std::map<std::uint64_t, std::uint32_t> ids;
        std::vector<std::vector<std::uint64_t>> parts;
        RecordingState::Phase phase;
    } cases[] = {
        {"two events",
         "id 0x7FF",
         "id 0x7FE",
         0.01,
         0.005,
         {{100, 0x7FF}, {200, 0x7FE}, {400, 0x7FF}},
         {range(60, 220), range(360, 499)},
         RecordingState::Recording},
        // The trigger came before the window filled: the event keeps what there was.
        {"early trigger",
         "id 0x7FF",
         "id 0x7FE",
         0.01,
         0,
         {{3, 0x7FF}, {10, 0x7FE}},
         {range(0, 10)},
         RecordingState::Waiting},
        // A start during the post-trigger time continues the event: its frames are not written twice.
        {"retrigger",
         "id 0x7FF",
         "id 0x7FE",
         0.01,
         0.01,
         {{100, 0x7FF}, {200, 0x7FE}, {230, 0x7FF}, {300, 0x7FE}},
         {range(60, 340)},
         RecordingState::Waiting},
        // A start condition that holds on goes on without starting again; the next rise starts event 2.
        {"level start",
         "id 0x7FF or id 0x7FD",
         "id 0x7FE",
         0,
         0,
         {{100, 0x7FF}, {101, 0x7FD}, {200, 0x7FE}, {201, 0x7FF}, {300, 0x7FE}},
         {range(100, 200), range(201, 300)},
         RecordingState::Waiting},
        // Without a start condition the recording is one event that ends for good.
        {"stop only", nullptr, "id 0x7FE", 0.01, 0.01, {{200, 0x7FE}}, {range(0, 240)}, RecordingState::Done},
        {"start only",
         "id 0x7FF",
         nullptr,
         0.005,
         0,
         {{450, 0x7FF}},
         {range(430, 499)},
         RecordingState::Recording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        const fs::path path = s.dir / "run.asc";
        auto r = recording(path, plan(c.start, c.stop, c.pre, c.post));
        r->set_start(1'799'006'398'000'000'000);
        send(*r, 0, 499, c.ids);
        EXPECT_EQ(r->state().phase, c.phase);
        r->close();
        EXPECT_EQ(r->parts(), c.parts.size());
        std::uint64_t total = 0;
        for (std::uint32_t n = 1; n <= c.parts.size(); ++n) {
            EXPECT_EQ(times_in(Recorder::part_path(path, n)), c.parts[n - 1]) << "part " << n;
            total += c.parts[n - 1].size();
            // The summary lines of the event.
            const std::string text = text_of(Recorder::part_path(path, n));
            EXPECT_NE(text.find("Event " + std::to_string(n) + " triggered at "), std::string::npos) << text;
            EXPECT_NE(text.find("Event " + std::to_string(n) + " summary: "), std::string::npos) << text;
        }
        EXPECT_FALSE(fs::exists(Recorder::part_path(path, static_cast<std::uint32_t>(c.parts.size() + 1))));
        EXPECT_EQ(r->count(), total);
        EXPECT_EQ(r->take_summaries().size(), c.parts.size());
    }
}

TEST(Events, OwnFilesAreNamedWithNumberAndTriggerTime)
{
    Scratch s;
    const fs::path path = s.dir / "bench.asc";
    auto r = recording(path, plan("id 0x7FF", "id 0x7FE", 0, 0));
    {
        RecordingPlan p;
        p.trigger = plan("id 0x7FF", "id 0x7FE", 0, 0);
        p.trigger.files = EventFiles::Files;
        r = std::make_unique<Recording>(path, hz, 1 << 20, 1'000'000, create_part_file, std::move(p));
    }
    // Tick 0 at 19:59:58 UTC; the names are local time.
    r->set_start(1'799'006'398'000'000'000);
    send(*r, 0, 20'000, {{4000, 0x7FF}, {4010, 0x7FE}, {12000, 0x7FF}, {12001, 0x7FE}});
    r->close();
    const fs::path first = Recording::event_path(path, 1, 1'799'006'399'000'000'000);
    const fs::path second = Recording::event_path(path, 2, 1'799'006'401'000'000'000);
    EXPECT_NE(first.filename().string().find("bench_event0001_2027"), std::string::npos) << first;
    EXPECT_EQ(times_in(Recorder::part_path(first, 1)), range(4000, 4010));
    EXPECT_EQ(times_in(Recorder::part_path(second, 1)), range(12000, 12001));
    EXPECT_EQ(r->parts(), 2u);
}

TEST(Events, TimeAloneStopsAndEndsAnEventWithTheControlledClock)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    auto r = recording(path, plan("mark", "after 1s", 0.5, 0.25));
    r->set_start(1'799'006'398'000'000'000);
    const Clock::time_point t0{};
    send(*r, 0, 3999);
    r->tick(t0 + std::chrono::seconds(10)); // the anchor: capture time 3999 at t0 + 10 s
    EXPECT_EQ(r->state().phase, RecordingState::Waiting);
    r->marker({0, 3999, 1});
    EXPECT_EQ(r->state().phase, RecordingState::Recording);
    // The bus is quiet. One second later the stop holds; the post-trigger time and a second's slack
    // for frames on their way pass before the event ends.
    r->tick(t0 + std::chrono::milliseconds(10'900));
    EXPECT_EQ(r->state().phase, RecordingState::Recording);
    r->tick(t0 + std::chrono::milliseconds(11'000));
    EXPECT_EQ(r->state().phase, RecordingState::After);
    // A frame late from the device, inside the post-trigger time, still lands in the event.
    r->append(can(0x100, 8500, {}));
    r->tick(t0 + std::chrono::milliseconds(12'200));
    EXPECT_EQ(r->state().phase, RecordingState::After);
    r->tick(t0 + std::chrono::milliseconds(12'300));
    EXPECT_EQ(r->state().phase, RecordingState::Waiting);
    const auto summaries = r->take_summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_NE(summaries[0].find("ended by \"after 1s\" at"), std::string::npos) << summaries[0];
    r->close();
    std::vector<std::uint64_t> expected = range(1999, 3999);
    expected.push_back(8500);
    EXPECT_EQ(times_in(Recorder::part_path(path, 1)), expected);
    const Trace t = read_trace_bytes(recording_format(path), text_of(Recorder::part_path(path, 1)));
    ASSERT_EQ(t.markers.size(), 1u);
    EXPECT_EQ(t.markers[0].time, 3999u);
}

TEST(Events, PreTriggerMemoryBoundAndMarksWhileWaiting)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    TriggerPlan p = plan("id 0x7FF", nullptr, 10, 0);
    p.ring_frames = 50;
    auto r = recording(path, std::move(p));
    send(*r, 0, 80);
    r->marker({0, 80, 2}); // inside the window: written with it
    send(*r, 81, 100, {{100, 0x7FF}});
    r->close();
    EXPECT_EQ(times_in(Recorder::part_path(path, 1)), range(50, 100));
    const std::string text = text_of(Recorder::part_path(path, 1));
    EXPECT_NE(text.find("kept 50 frames from 0.013 s before (the pre-trigger memory was full)"),
              std::string::npos)
        << text;
    EXPECT_EQ(read_trace_bytes(recording_format(path), text).markers.size(), 1u);
}

TEST(Events, SplitsByTimeInsideEventsAndTheFileRingKeepsTheNewest)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    // Events of 0.1 s (400 frames) split every 0.05 s: two parts each.
    auto r = recording(path, plan("id 0x7FF", "id 0x7FE", 0, 0), 0.05);
    std::map<std::uint64_t, std::uint32_t> ids;
    for (std::uint64_t e = 0; e < 4; ++e) {
        ids[1000 * e] = 0x7FF;
        ids[1000 * e + 399] = 0x7FE;
    }
    send(*r, 0, 3999, ids);
    r->close();
    EXPECT_EQ(r->parts(), 8u);
    EXPECT_EQ(times_in(Recorder::part_path(path, 3)), range(1000, 1199));
    EXPECT_EQ(times_in(Recorder::part_path(path, 4)), range(1200, 1399));

    // The same with a ring of three parts' size: the oldest closed parts go as new ones close.
    Scratch k;
    const fs::path kept = k.dir / "run.asc";
    const std::uint64_t part_bytes = fs::file_size(Recorder::part_path(path, 2));
    r = recording(kept, plan("id 0x7FF", "id 0x7FE", 0, 0), 0.05, {part_bytes * 3 + part_bytes / 2, 0});
    send(*r, 0, 3999, ids);
    r->close();
    for (std::uint32_t n = 1; n <= 5; ++n)
        EXPECT_FALSE(fs::exists(Recorder::part_path(kept, n))) << n;
    for (std::uint32_t n = 6; n <= 8; ++n)
        EXPECT_TRUE(fs::exists(Recorder::part_path(kept, n))) << n;
    EXPECT_EQ(r->take_removed().size(), 5u);
}

TEST(Events, APartThatCannotBeMadeEndsTheRecordingWithItsReason)
{
    Scratch s;
    const fs::path path = s.dir / "run.asc";
    RecordingPlan p;
    p.trigger = plan("id 0x7FF", "id 0x7FE", 0, 0);
    int made = 0;
    auto r = std::make_unique<Recording>(
        path, hz, 1 << 20, 1'000'000,
        [&](const fs::path& part) -> std::unique_ptr<TraceOutput> {
            if (++made == 2)
                throw std::runtime_error("Disk full");
            return create_part_file(part);
        },
        std::move(p));
    send(*r, 0, 20, {{5, 0x7FF}, {10, 0x7FE}});
    EXPECT_THROW(send(*r, 21, 30, {{25, 0x7FF}}), std::runtime_error);
    EXPECT_EQ(times_in(Recorder::part_path(path, 1)), range(5, 10));
    EXPECT_EQ(r->count(), 6u);
    // A folder that is not there is refused at once, not at the first event.
    RecordingPlan q;
    q.trigger = plan("id 0x7FF", nullptr, 0, 0);
    EXPECT_THROW(Recording(s.dir / "missing" / "run.asc", hz, 1 << 20, 1000, create_part_file, std::move(q)),
                 std::runtime_error);
}

} // namespace
} // namespace tvr
