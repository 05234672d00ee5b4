// The cost of start and stop conditions: the check of one frame against a condition of ten terms
// (frame patterns with data bytes, signal compares and changes through a database, error, loss, mark
// and time of day), and the recording's append throughput into real 32 MB parts with conditions
// against the plain recording of the same frames.
#include "core/formats/local_zone.h"
#include "core/recording/recording.h"
#include "decode/dbc_reader.h"
#include "trigger/condition.h"

#include "discard_output.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* dbc = "BU_: ECU\n"
                            "BO_ 256 EngineData: 8 ECU\n"
                            " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16000] \"rpm\" ECU\n"
                            " SG_ GearPosition : 16|8@1+ (1,0) [0|7] \"\" ECU\n"
                            "BO_ 512 Climate: 8 ECU\n"
                            " SG_ Coolant : 16|8@1- (1,-40) [-40|215] \"degC\" ECU\n"
                            "VAL_ 256 GearPosition 0 \"Park\" 1 \"Reverse\" 2 \"Neutral\" 3 \"Drive\" ;\n";

// Ten terms; none of them holds on the traffic below, so every frame is checked in full.
constexpr const char* ten_terms = "id 0x7DF data 02 01 0C or id 18FEF1?? on CAN1 or EngineSpeed > 15000 or "
                                  "GearPosition == Reverse or changed(Coolant) or error or loss or mark 1 or "
                                  "time >= 23:59:59 or id 0x700-0x70F data ?? FF";

// Tick 0 at local midnight, so that the hours of frames a run makes stay before 23:59:59.
std::int64_t local_midnight_ns()
{
    constexpr std::int64_t midnight_utc = 1'798'934'400; // 2027-01-03 00:00 UTC
    return (midnight_utc - tvr::local_zone_offset_s(midnight_utc)) * 1'000'000'000;
}

std::shared_ptr<const tvr::Decoder> decoder()
{
    auto d = std::make_shared<tvr::Decoder>();
    d->add(std::make_shared<const tvr::Database>(tvr::read_dbc(dbc, "bench.dbc")));
    return d;
}

// A bus of 32 identifiers, two of them messages of the database.
std::vector<tvr::Frame> traffic()
{
    std::vector<tvr::Frame> frames(4096);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        tvr::Frame& f = frames[i];
        f.id = i % 16 == 0 ? 0x100 : i % 16 == 8 ? 0x200 : static_cast<std::uint32_t>(0x600 + i % 32);
        f.bus = static_cast<std::uint8_t>(i % 2);
        f.length = 8;
        for (int k = 0; k < 8; ++k)
            f.data[k] = static_cast<std::uint8_t>(i * 7 + k);
        f.data[2] = 3;                                   // Drive
        f.data[1] = static_cast<std::uint8_t>(i % 0x7F); // below 15000 rpm
        f.time = i * 3;
    }
    return frames;
}

void check_ten_terms(benchmark::State& state)
{
    auto condition = tvr::condition_from_text(ten_terms, decoder());
    condition->set_clock(4000, local_midnight_ns(),
                         static_cast<std::int32_t>(tvr::local_zone_offset_s(1'798'934'400)));
    condition->arm(0);
    std::vector<tvr::Frame> frames = traffic();
    std::size_t i = 0;
    std::uint64_t time = 0;
    for (auto _ : state) {
        tvr::Frame& f = frames[i++ & 4095];
        f.time = time += 3;
        benchmark::DoNotOptimize(condition->frame(f));
    }
    state.SetItemsProcessed(state.iterations());
}

// Frames reach the recording as the device worker hands them over: in batches, stamped in time
// order. The recorder alone (the recording as it was) takes them one at a time, as the worker did.
constexpr std::size_t batch = 64;

void feed(std::vector<tvr::Frame>& frames, std::size_t& i, std::uint64_t& time, tvr::Recorder* recorder,
          tvr::Recording* recording)
{
    const std::size_t at = i & 4095;
    i += batch;
    for (std::size_t k = at; k < at + batch; ++k)
        frames[k].time = time += 3;
    if (recorder) {
        for (std::size_t k = at; k < at + batch; ++k)
            recorder->append(frames[k]);
    } else {
        recording->append(std::span<const tvr::Frame>(frames.data() + at, batch));
    }
}

// Appends into real part files: `mode` 0 the recorder alone (the recording as it was), 1 the
// recording without conditions, 2 the recording inside an event with a start and a stop condition of
// ten terms each checked on every frame.
void append(benchmark::State& state, int mode)
{
    const fs::path dir = fs::path(TVR_BENCH_DIR) / ("trigger-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<tvr::Frame> frames = traffic();
    std::uint64_t time = 0;
    std::size_t i = 0;
    {
        std::unique_ptr<tvr::Recorder> recorder;
        std::unique_ptr<tvr::Recording> recording;
        if (mode == 0) {
            recorder = std::make_unique<tvr::Recorder>(dir / "bench.asc", 4000, 33554432, 250000);
        } else {
            tvr::RecordingPlan plan;
            if (mode == 2) {
                plan.trigger.start =
                    tvr::condition_from_text(std::string("mark 2 or ") + ten_terms, decoder());
                plan.trigger.stop = tvr::condition_from_text(ten_terms, decoder());
                plan.trigger.pre_seconds = 10;
            }
            recording = std::make_unique<tvr::Recording>(dir / "bench.asc", 4000, 33554432, 250000,
                                                         tvr::create_part_file, std::move(plan));
            recording->set_start(local_midnight_ns());
            if (mode == 2)
                recording->marker({0, 0, 2}); // the event starts: every frame from here is written
        }
        for (auto _ : state)
            feed(frames, i, time, recorder.get(), recording.get());
        // What reached the files: every frame, with conditions too.
        state.counters["written"] = static_cast<double>(recorder ? recorder->count() : recording->count());
        if (recorder)
            recorder->close();
        else
            recording->close();
    }
    fs::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * batch);
}

using tvr::bench::Discard; // the same without the operating system

void append_discarding(benchmark::State& state, int mode)
{
    std::vector<tvr::Frame> frames = traffic();
    std::uint64_t time = 0;
    std::size_t i = 0;
    const tvr::OutputOpener discard = [](const fs::path&) { return std::make_unique<Discard>(); };
    std::unique_ptr<tvr::Recorder> recorder;
    std::unique_ptr<tvr::Recording> recording;
    if (mode == 0) {
        recorder = std::make_unique<tvr::Recorder>("bench.asc", 4000, 33554432, 250000, discard);
    } else {
        tvr::RecordingPlan plan;
        if (mode == 2) {
            plan.trigger.start = tvr::condition_from_text(std::string("mark 2 or ") + ten_terms, decoder());
            plan.trigger.stop = tvr::condition_from_text(ten_terms, decoder());
            plan.trigger.pre_seconds = 10;
        }
        recording = std::make_unique<tvr::Recording>(fs::temp_directory_path() / "bench.asc", 4000, 33554432,
                                                     250000, discard, std::move(plan));
        recording->set_start(local_midnight_ns());
        if (mode == 2)
            recording->marker({0, 0, 2});
    }
    for (auto _ : state)
        feed(frames, i, time, recorder.get(), recording.get());
    state.counters["written"] = static_cast<double>(recorder ? recorder->count() : recording->count());
    state.SetItemsProcessed(state.iterations() * batch);
}

// The same through the batch call the recording makes.
void check_ten_terms_batch(benchmark::State& state)
{
    auto condition = tvr::condition_from_text(ten_terms, decoder());
    condition->set_clock(4000, local_midnight_ns(),
                         static_cast<std::int32_t>(tvr::local_zone_offset_s(1'798'934'400)));
    condition->arm(0);
    std::vector<tvr::Frame> frames = traffic();
    std::uint64_t time = 0;
    for (auto _ : state) {
        for (tvr::Frame& f : frames)
            f.time = time += 3;
        benchmark::DoNotOptimize(condition->until(frames, true));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

BENCHMARK(check_ten_terms);
BENCHMARK(check_ten_terms_batch);
BENCHMARK_CAPTURE(append_discarding, recorder, 0);
BENCHMARK_CAPTURE(append_discarding, recording_plain, 1);
BENCHMARK_CAPTURE(append_discarding, recording_on_conditions, 2);
BENCHMARK_CAPTURE(append, recorder, 0)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(append, recording_plain, 1)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(append, recording_on_conditions, 2)->MinTime(2.0)->UseRealTime();

} // namespace
