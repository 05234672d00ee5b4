// Host-side capture throughput against the simulated logger: tvr::Usb::read with full compact
// batches (acknowledge, read, parse, checks, open and release around each), and the whole device
// path through the worker thread into the hand-over and the window thread's `collect`.
#include "engine/engine.h"
#include "sim/bus/sim_bus.h"
#include "usb/usb.h"

#include "bench/null_window.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace tvr {
namespace {

// Classic 8-byte frames: 41 of them fill a 1024-byte compact batch.
constexpr std::size_t frames_per_full_batch = (batch_max_size - batch_header_size) / (record_header_size + 8);

std::vector<Frame> classic_frames(std::size_t count)
{
    std::vector<Frame> frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        frames[i].id = 0x100 + static_cast<std::uint32_t>(i % 0x600);
        frames[i].length = 8;
        frames[i].raw_tick = static_cast<std::uint32_t>(i);
    }
    return frames;
}

void usb_read_full_batches(benchmark::State& state)
{
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(9);
    config.capacity = 1 << 16;
    sim::Logger& logger = bus.add(config);
    Usb usb(bus.record(logger), 0, bus.system());
    const std::vector<Frame> refill = classic_frames(frames_per_full_batch * 256);
    std::size_t frames = 0;
    std::size_t queued = 0;
    for (auto _ : state) {
        if (queued < frames_per_full_batch) {
            state.PauseTiming();
            logger.feed(refill);
            queued += refill.size();
            state.ResumeTiming();
        }
        const std::vector<Frame> batch = usb.read();
        frames += batch.size();
        queued -= batch.size();
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["frames_per_read"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(usb_read_full_batches);

// A bus as busy as the host can take: every look at the device brings a full batch of frames while
// fewer than half the host queue's bound wait for the window thread. (Unbounded, the simulated device
// outruns any window thread and the capture rightly ends with the queue-full error.)
class Flood final : public sim::TrafficSource {
public:
    explicit Flood(const Engine& engine) : engine(engine) {}

    void produce(std::chrono::nanoseconds, std::uint32_t, std::vector<Frame>& out) override
    {
        if (engine.capture().hand_over().queued() >= 32'768) {
            return;
        }
        for (std::size_t i = 0; i < frames_per_full_batch; ++i) {
            Frame f;
            f.id = 0x100 + next % 0x600;
            f.length = 8;
            f.raw_tick = next++;
            out.push_back(f);
        }
    }

private:
    const Engine& engine;
    std::uint32_t next = 0;
};

using bench::NullWindow;

// Frames from the device into `records` through the worker: the window thread collects as fast as
// it can while the worker reads; each iteration is one capture of 200,000 frames.
void worker_into_collect(benchmark::State& state)
{
    constexpr std::size_t per_capture = 200'000;
    usbsim::SimBus bus;
    sim::LoggerConfig config = sim::model(9);
    config.capacity = 4096; // with the gate, pending stays below its bound
    sim::Logger& logger = bus.add(config);
    NullWindow window;
    window.scroll = true;
    window.device = 0;
    Engine engine(window.parts());
    logger.set_source(std::make_unique<Flood>(engine));
    engine.seams().usb_system = bus.system();
    engine.devices().replace({bus.record(logger)});
    std::size_t frames = 0;
    for (auto _ : state) {
        engine.start_capture(false);
        while (engine.store().size() < per_capture && engine.active()) {
            engine.collect();
            std::this_thread::yield();
        }
        frames += engine.store().size();
        state.PauseTiming();
        engine.stop_capture();
        state.ResumeTiming();
        if (!engine.capture().capture_error().empty()) {
            state.SkipWithError(engine.capture().capture_error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(worker_into_collect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tvr
