// Device capture through the worker thread against the simulated logger: what reaches `records`, the
// recording and the status, how Stop drains a modern device, and every way the worker ends.
#include "core/recording/recording.h"
#include "device_scripted_traffic.h"
#include "fake_window.h"
#include "sim/bus/sim_bus.h"
#include "usb/udev_rule.h"
#include "wall_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tvr::testing {
namespace {

using sim::Fault;

class DeviceCapture : public ::testing::Test {
public:
    DeviceCapture() { engine.seams().usb_system = bus.system(); }

    // Puts a logger on the bus, lists it as device 0 and selects it. The script decides its traffic.
    sim::Logger& attach(
        sim::LoggerConfig config, ScriptedTraffic::Step step = [](std::vector<Frame>&) {})
    {
        logger = &bus.add(std::move(config));
        logger->set_source(std::make_unique<ScriptedTraffic>(std::move(step)));
        engine.devices().replace({bus.record(*logger)});
        engine.fill_devices(0);
        return *logger;
    }
    // Waits for the worker to end by itself, then lets a tick collect what it left.
    void worker_ends()
    {
        ASSERT_TRUE(engine.capture().worker_running());
        engine.join_worker();
        engine.tick();
    }
    // True on the worker thread from the moment the session is open and described; the worker alone
    // writes worker_status then, so reading it there is safe.
    bool session_open() { return !engine.capture().hand_over().peek_status().empty(); }
    std::vector<std::uint32_t> numbers() const
    {
        std::vector<std::uint32_t> out;
        for (const Frame& f : engine.store()) {
            out.push_back(ScriptedTraffic::number(f));
        }
        return out;
    }
    static std::vector<std::uint32_t> iota(std::uint32_t count)
    {
        std::vector<std::uint32_t> out(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            out[i] = i;
        }
        return out;
    }

    usbsim::SimBus bus; // outlives the engine, whose destructor joins the worker
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
    sim::Logger* logger = nullptr;
};

TEST_F(DeviceCapture, StopDrainsAModernDeviceAndEveryFrameIsRetainedInOrder)
{
    std::string described;
    std::promise<void> produced;
    attach(sim::model(9), [&, fired = false](std::vector<Frame>& out) mutable {
        if (!fired && session_open()) {
            fired = true;
            described = engine.capture().hand_over().peek_status();
            ScriptedTraffic::numbered(out, 0, 300);
            produced.set_value();
        }
    });
    window.selected = 0;
    engine.start_capture(false);
    EXPECT_EQ(engine.status(), "Opening selected device...");
    // Stop only once the device holds the frames: a stop that came before the first read would leave
    // the device nothing to drain.
    ASSERT_EQ(produced.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    engine.stop_capture();

    EXPECT_EQ(numbers(), iota(300));
    EXPECT_EQ(described, "Harrier Core - 4000 Hz timestamps. Capturing with acknowledged USB batches and "
                         "device loss counters.");
    EXPECT_EQ(engine.status(), "Capture stopped. Captured frames are ready to export.");
    EXPECT_FALSE(engine.active());
    EXPECT_FALSE(logger->capturing());
    EXPECT_FALSE(logger->claimed());
    // Stop, then one more after the empty read; the teardown adds stop and the idle report.
    EXPECT_EQ(logger->transfer_count(request_capture_control), 1u + 2u + 2u);
    // The session report relabelled the device entry and kept it selected.
    EXPECT_EQ(window.device_entries, std::vector<std::string>{"Harrier Core"});
    EXPECT_EQ(window.selected, 0);
    EXPECT_TRUE(engine.capture().connected());
    EXPECT_TRUE(engine.capture().integrity());
}

TEST_F(DeviceCapture, StopDrainsMoreThanTheHandOverHolds)
{
    // The device holds 100,000 frames when Stop comes, more than the hand-over queue takes: Stop
    // collects them while the worker drains, and none is lost.
    sim::LoggerConfig config = sim::model(9);
    config.capacity = 200'000;
    std::promise<void> opened;
    attach(std::move(config), [&, open = false, fired = false](std::vector<Frame>& out) mutable {
        if (!open && session_open()) {
            open = true;
            opened.set_value();
        }
        if (open && !fired && engine.capture().cancelled()) {
            fired = true; // on the stop request's transfer at the latest, while the device captures
            ScriptedTraffic::numbered(out, 0, 100'000);
        }
    });
    window.selected = 0;
    engine.start_capture(false);
    ASSERT_EQ(opened.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    engine.stop_capture();

    EXPECT_EQ(engine.capture().capture_error(), "");
    EXPECT_EQ(engine.status(), "Capture stopped. Captured frames are ready to export.");
    EXPECT_EQ(numbers(), iota(100'000));
    EXPECT_EQ(engine.capture().dropped(), 0u);
    EXPECT_FALSE(logger->capturing());
}

TEST_F(DeviceCapture, LegacyDeviceStopsAtOnceLeavingWhatItHolds)
{
    sim::LoggerConfig config = sim::model(10);
    config.legacy = true;
    config.main_identity.features = 3; // the 1000 Hz variant
    std::string described;
    attach(config, [&, fired = false](std::vector<Frame>& out) mutable {
        if (!fired && session_open()) {
            fired = true;
            described = engine.capture().hand_over().peek_status();
            ScriptedTraffic::numbered(out, 0, 100);
            engine.capture().cancel();
        }
    });
    window.selected = 0;
    engine.start_capture(false);
    worker_ends(); // the script stopped it after its first read
    engine.stop_capture();
    EXPECT_EQ(numbers(), iota(64)); // one legacy read; the rest stays in the device
    EXPECT_EQ(logger->queued(), 36u);
    EXPECT_EQ(described,
              "Vega 9 - 1000 Hz timestamps. Capturing legacy USB; device-side loss cannot be measured.");
    EXPECT_EQ(engine.capture().tick_hz(), 1000u);
    EXPECT_FALSE(engine.capture().integrity());
}

TEST_F(DeviceCapture, RecordingGetsEveryFrameAndTheDeviceLossLine)
{
    TempDir dir;
    sim::LoggerConfig config = sim::model(9);
    config.initial_lost = 500; // lost before this capture: not this capture's loss
    attach(config, [&, fired = false](std::vector<Frame>& out) mutable {
        if (!fired && session_open()) {
            fired = true;
            ScriptedTraffic::numbered(out, 0, 120);
            engine.capture().cancel();
        }
    });
    window.selected = 0;
    window.record = true;
    engine.capture().set_recording_path(dir / "bench.asc");
    engine.start_capture(false);
    engine.stop_capture();
    ASSERT_TRUE(engine.capture().recorder());
    EXPECT_EQ(engine.capture().recorder()->count(), 120u);
    EXPECT_EQ(engine.store().size(), 120u);
    EXPECT_EQ(engine.capture().dropped(), 0u);
    const std::string part = read_file(Recorder::part_path(engine.capture().recording_path(), 1));
    EXPECT_NE(part.find("// NELVAR_CAPTURE 1 0\r\n"), std::string::npos);
    EXPECT_EQ(part.find("NELVAR_CAPTURE 1 500"), std::string::npos);
}

// The time of day of time zero is taken as the worker reads the first frame, not when the session
// opens: the recording and the capture both carry it.
TEST_F(DeviceCapture, RecordingStartIsTheTimeOfDayOfTheFirstFrameRead)
{
    constexpr std::int64_t first_read_ns = 1'766'400'000'500'000'000;
    TempDir dir;
    clock.wall = wall_at(first_read_ns - 30'000'000'000); // a quiet bus at first
    attach(sim::model(9), [&, fired = false](std::vector<Frame>& out) mutable {
        // On the worker thread, the only one reading the wall clock during a device capture.
        if (!fired && session_open()) {
            fired = true;
            clock.wall = wall_at(first_read_ns);
            ScriptedTraffic::numbered(out, 0, 20);
            engine.capture().cancel();
        }
    });
    window.selected = 0;
    window.record = true;
    engine.capture().set_recording_path(dir / "bench.blf");
    engine.start_capture(false);
    engine.stop_capture();
    ASSERT_EQ(engine.store().size(), 20u);
    EXPECT_EQ(engine.capture().start_unix_ns(), first_read_ns);
    const Trace recorded = read_trace(Recorder::part_path(engine.capture().recording_path(), 1));
    ASSERT_EQ(recorded.frames.size(), 20u);
    EXPECT_EQ(first_frame_wall(recorded), first_read_ns);
}

// An identifier above 0x7FF in a legacy record is no frame: it is counted and shown, and the capture
// and its recording go on with the next frames.
TEST_F(DeviceCapture, LegacyRecordAbove7FFIsLeftOutAndTheCaptureGoesOn)
{
    TempDir dir;
    sim::LoggerConfig config = sim::model(10);
    config.legacy = true;
    attach(config, [&, step = 0](std::vector<Frame>& out) mutable {
        if (!session_open() || step > 2) {
            return;
        }
        ScriptedTraffic::numbered(out, static_cast<std::uint32_t>(step) * 2, 2);
        if (step == 0) {
            out.front().id = 0x800; // the first record of the first read
        }
        if (++step == 3) {
            engine.capture().cancel();
        }
    });
    window.selected = 0;
    window.record = true;
    engine.capture().set_recording_path(dir / "legacy.asc");
    engine.start_capture(false);
    worker_ends();
    EXPECT_EQ(engine.capture().capture_error(), "");
    EXPECT_EQ(engine.status(),
              "Invalid legacy CAN record: 11-bit identifier above 0x7FF; 1 bad record left out, "
              "capture continues.");
    engine.stop_capture();
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(engine.capture().recorder());
    EXPECT_EQ(engine.capture().recorder()->count(), 5u);
}

TEST_F(DeviceCapture, StartRefusals)
{
    attach(sim::model(9));
    window.selected = -1;
    EXPECT_EQ(error_text([&] { engine.start_capture(false); }), "Scan USB and select a Nelvar device first");
    window.selected = 1;
    EXPECT_EQ(error_text([&] { engine.start_capture(false); }), "Scan USB and select a Nelvar device first");

    window.selected = 0;
    window.record = true;
    engine.capture().set_recording_path({});
    EXPECT_EQ(error_text([&] { engine.start_capture(false); }), "Choose the recording filename first");
    EXPECT_FALSE(engine.active());
    EXPECT_FALSE(engine.capture().worker_running());
    EXPECT_EQ(engine.status(), "Opening selected device...");
    EXPECT_TRUE(logger->transfers().empty());
}

TEST_F(DeviceCapture, BootloaderAtStartIsIdentifiedFirstAndNoIsTheEnd)
{
    sim::LoggerConfig config = sim::model(9);
    config.starts_in_bootloader = true;
    attach(config);
    window.selected = 0;
    window.answers = {MessageAnswer::no};
    engine.start_capture(false);
    EXPECT_FALSE(engine.capture().worker_running());
    EXPECT_EQ(engine.status(), "Selected device is in bootloader mode.");
    EXPECT_EQ(logger->start_main_requests(), 0u);
}

// How the worker ends, and what the window thread shows for it.
struct EndCase {
    const char* name;
    unsigned baud;
    std::function<void(DeviceCapture&, sim::Logger&)> arrange;
    const char* text;
    bool prompt;
};

class WorkerEnd : public DeviceCapture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WorkerEnd, ShowsItsTextAndPromptsOnlyForABusyCanOpen)
{
    const EndCase& c = GetParam();
    sim::Logger& l = attach(sim::model(9));
    c.arrange(*this, l);
    window.selected = 0;
    window.baud = c.baud;
    engine.start_capture(false);
    worker_ends();
    EXPECT_FALSE(engine.active());
    EXPECT_EQ(engine.capture().capture_error(), c.text);
    EXPECT_EQ(engine.status(), c.text);
    EXPECT_EQ(window.called("box Could not open USB device"), c.prompt);
    if (c.prompt) {
        EXPECT_EQ(
            window.boxes.back().text.rfind(std::string(c.text) + "\r\n\r\nDisconnect the selected device", 0),
            0u);
    }
    EXPECT_FALSE(l.claimed());
}

const EndCase end_cases[] = {
    {"BusyAtOpen", 0, [](DeviceCapture&, sim::Logger& l) { l.set_busy(true); },
     "Access selected logger device; close any active Tunedesk connection to this module: LIBUSB_ERROR_BUSY",
     true},
    {"BusyAtOpenForLin", 19200, [](DeviceCapture&, sim::Logger& l) { l.set_busy(true); },
     "Access selected logger device; close any active Tunedesk connection to this module: LIBUSB_ERROR_BUSY",
     false},
    {"RateChange", 0,
     [](DeviceCapture&, sim::Logger& l) {
         l.fail_next(request_read_batch, {Fault::none, Fault::rate_change});
     },
     "Device timestamp rate changed during capture", false},
    {"Unplugged", 0,
     [](DeviceCapture&, sim::Logger& l) {
         l.fail_next(request_read_batch, {Fault::none, Fault::unplug});
     },
     "Selected logger USB transfer: LIBUSB_ERROR_NO_DEVICE", false},
};

INSTANTIATE_TEST_SUITE_P(DeviceCapture, WorkerEnd, ::testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceCapture, BusyWhileReadingEndsWithoutPrompt)
{
    attach(sim::model(9), [&, fired = false](std::vector<Frame>& out) mutable {
        if (!fired && session_open()) {
            fired = true;
            ScriptedTraffic::numbered(out, 0, 5);
            bus.quirks(*logger).open_result = -6; // the worker's next claim finds the device held
        }
    });
    window.selected = 0;
    engine.start_capture(false);
    worker_ends();
    EXPECT_EQ(engine.status(), "Access selected logger device; close any active Tunedesk connection to this "
                               "module: LIBUSB_ERROR_BUSY");
    EXPECT_FALSE(window.called("box Could not open USB device"));
    EXPECT_EQ(engine.store().size(), 5u); // what arrived before is kept
    EXPECT_GE(bus.sleeps, 200u);          // it waited its second for the device
}

TEST_F(DeviceCapture, RefusedAccessPromptNamesTheAccessRule)
{
    attach(sim::model(9));
    bus.quirks(*logger).open_result = -3;
    window.selected = 0;
    engine.start_capture(false);
    worker_ends();
    ASSERT_TRUE(window.called("box Could not open USB device"));
    // Only a system with a device-access rule adds it to the prompt (Windows has none).
    if (!access_denied_hint("LIBUSB_ERROR_ACCESS").empty()) {
        EXPECT_NE(window.boxes.back().text.find("60-nelvar-tracelet.rules"), std::string::npos);
    }
}

TEST_F(DeviceCapture, HostQueueBoundEndsTheCapture)
{
    // The window thread never collects, so device batches pile up in the hand-over.
    std::uint32_t next = 0;
    attach(sim::model(9), [&](std::vector<Frame>& out) {
        if (session_open()) {
            ScriptedTraffic::numbered(out, next, 41);
            next += 41;
        }
    });
    window.selected = 0;
    engine.start_capture(false);
    engine.join_worker();
    EXPECT_EQ(engine.capture().capture_error(), "Host receive queue full; capture stopped");
    EXPECT_LE(engine.capture().hand_over().queued(), 65'536u);
    EXPECT_GT(engine.capture().hand_over().queued(), 65'536u - 64u);
    EXPECT_FALSE(engine.active());
}

} // namespace
} // namespace tvr::testing
