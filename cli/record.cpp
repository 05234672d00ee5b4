#include "cli/record.h"

#include "cli/arguments.h"
#include "cli/headless_window.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/stop_signal.h"
#include "core/formats/registry.h"
#include "core/legacy.h"
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tvr::cli {

namespace {

using std::chrono::steady_clock;

// The window collects every 200 ms; with no screen to paint, collecting more often costs nothing
// and leaves the device worker's bounded hand-over queue more room when the machine is busy.
constexpr auto tick_period = std::chrono::milliseconds(50);
// The demo makes one batch per tick and stamps it as 200 ms of traffic: it must tick at the window's
// rate, or its recording would hold more simulated time than really passed.
constexpr auto demo_tick_period = std::chrono::milliseconds(200);
constexpr auto firmware_poll_period = std::chrono::milliseconds(500);
constexpr auto plain_progress_period = std::chrono::seconds(10);

void print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// Window texts use "\r\n" between paragraphs; a terminal wants plain line ends.
std::string console_text(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

void show_notice(const Message& box)
{
    print(stderr, "tracelet-record: " + box.caption + ": " + console_text(box.text) + "\n");
}

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// The device of --device or --serial, else the first one.
int choose_device(const Engine& engine, const Options& options)
{
    const auto& devices = engine.devices().found();
    if (devices.empty())
        throw std::runtime_error("No Nelvar devices found. Check power, USB and drivers.");
    if (!options.serial.empty()) {
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].serial == options.serial)
                return static_cast<int>(i);
        throw std::runtime_error("No device with serial " + options.serial +
                                 " found; tracelet-record --list shows the devices found.");
    }
    int index = options.device < 0 ? 0 : options.device;
    if (static_cast<std::size_t>(index) >= devices.size())
        throw std::runtime_error("No device " + std::to_string(index) +
                                 " found; tracelet-record --list shows the devices found.");
    return index;
}

// Identifies and opens the chosen device as Start does. Returns when a capture runs or a firmware
// start is awaited; throws with the reason otherwise.
void start_device(Engine& engine, HeadlessWindow& window, const Options& options)
{
    engine.scan_usb();
    int index = choose_device(engine, options);
    window.select_device(index);
    engine.start_capture(false);
    // A logger that cannot be opened (busy, unplugged) may end the worker before this check: take
    // its outcome now, or the status would still say that the device is being opened.
    if (!engine.active() && engine.capture().worker_running())
        engine.tick();
    if (engine.active() || engine.boot_waiting())
        return;
    if (window.declined_firmware_start)
        throw std::runtime_error(engine.devices().found()[static_cast<std::size_t>(index)].display_label +
                                 " is in bootloader mode. Run again with --start-firmware to start its "
                                 "installed main firmware.");
    throw std::runtime_error(engine.status());
}

// A later part left from an earlier recording under the same name would end this one when it reaches
// that part, possibly hours in: refuse at the start instead. Part 1 is the recorder's own refusal.
void refuse_earlier_parts(const std::filesystem::path& output)
{
    // Names in the platform's own form: a directory may hold names that narrow text cannot carry.
    using Name = std::filesystem::path::string_type;
    const std::filesystem::path first = Recorder::part_path(output, 1);
    const Name first_name = first.filename().native();
    const std::string_view written = recording_format(output).extensions.front();
    const Name extension = std::filesystem::path(written).native();
    const Name prefix = first_name.substr(0, first_name.size() - 4 - extension.size());
    const std::filesystem::path dir = first.parent_path().empty() ? "." : first.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const Name name = it->path().filename().native();
        if (name.size() < prefix.size() + 4 + extension.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0 ||
            name == first_name)
            continue;
        const auto digits_begin = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
        const auto digits_end = name.end() - static_cast<std::ptrdiff_t>(extension.size());
        if (std::all_of(digits_begin, digits_end, [](auto c) { return c >= '0' && c <= '9'; }))
            throw std::runtime_error(path_text(std::filesystem::path(name)) +
                                     " exists from an earlier recording; choose a new recording filename");
    }
}

int run(const Options& options, const System& system, RecordingPlan plan)
{
    bool line_open = false; // the live progress line has no line end yet
    // A notice starts on a line of its own, not at the end of the progress line.
    HeadlessWindow window(options, [&line_open](const Message& box) {
        if (std::exchange(line_open, false))
            print(stdout, "\n");
        show_notice(box);
    });
    Engine engine(window.parts());
    if (system.configure)
        system.configure(engine);
    engine.capture().set_recording_path(options.output);
    const bool triggered = plan.trigger.triggered();
    const bool event_files = triggered && plan.trigger.files == EventFiles::Files;
    engine.capture().set_recording_plan(std::move(plan));
    install_stop_handlers(&engine.capture().skip_drain());

    const bool terminal = output_is_terminal();
    const auto started = steady_clock::now();
    std::string failure;
    try {
        if (!event_files)
            refuse_earlier_parts(options.output);
        if (options.demo)
            engine.start_capture(true);
        else
            start_device(engine, window, options);
    } catch (const std::exception& error) {
        failure = error.what();
    }

    Progress progress;
    std::uint32_t parts = 0;
    auto sample = [&] {
        ProgressSample s;
        s.elapsed = steady_clock::now() - started;
        const Recording* recorder = engine.capture().recorder();
        s.frames = recorder ? recorder->count() : 0;
        if (recorder)
            parts = recorder->parts(); // only the parts it made: a file in its way is not one
        s.parts = parts;
        s.lost = engine.capture().dropped();
        s.loss_known = engine.capture().integrity();
        s.bad_records = engine.capture().bad_records();
        return s;
    };
    // What the recording on conditions did since the last look: a line per finished event and per
    // file the ring removed, and its state for the progress line.
    auto events = [&] {
        Recording* recording = engine.capture().hand_over().recorder();
        if (!recording)
            return;
        for (const std::string& line : recording->take_summaries()) {
            if (std::exchange(line_open, false))
                print(stdout, "\n");
            print(stdout, line + "\n");
        }
        for (const std::filesystem::path& removed : recording->take_removed()) {
            if (std::exchange(line_open, false))
                print(stdout, "\n");
            print(stdout, "Removed " + path_text(removed) + " (--keep)\n");
        }
    };
    auto state = [&]() -> std::string {
        const Recording* recording = engine.capture().recorder();
        return triggered && recording ? ", " + state_text(recording->state()) : std::string();
    };
    auto done = [&] {
        const Recording* recording = engine.capture().recorder();
        return recording && recording->state().phase == RecordingState::Done;
    };

    std::optional<steady_clock::time_point> capture_started;
    if (failure.empty() && engine.active())
        capture_started = steady_clock::now(); // the duration counts from here, not from the first tick
    std::uint64_t bad_told = 0;                // bad records said on standard error so far
    auto next_tick = steady_clock::now();
    auto next_poll = next_tick;
    auto next_plain = next_tick + plain_progress_period;
    const auto period = options.demo ? demo_tick_period : tick_period;
    while (failure.empty()) {
        next_tick += period;
        auto now = steady_clock::now();
        if (next_tick < now)
            next_tick = now; // fell behind: no burst of catch-up ticks
        std::this_thread::sleep_until(next_tick);
        if (stop_requested())
            break;
        now = steady_clock::now();
        try {
            if (window.firmware_timer && now >= next_poll) {
                next_poll = now + firmware_poll_period;
                engine.poll_main_firmware(now);
            }
        } catch (const std::exception& error) {
            failure = error.what();
            break;
        }
        engine.tick();
        if (engine.active() && !capture_started)
            capture_started = now;
        if (const std::uint64_t bad = engine.capture().bad_records(); bad != bad_told) {
            bad_told = bad;
            if (std::exchange(line_open, false))
                print(stdout, "\n");
            print(stderr, "tracelet-record: " + bad_record_notice(bad) + "\n");
        }
        if (!engine.active() && !engine.boot_waiting()) {
            if (!capture_started)
                failure = engine.status(); // the awaited firmware start did not come back
            break;                         // ended by a failure; its text is the capture error
        }
        if (options.duration && capture_started &&
            now - *capture_started >= std::chrono::duration<double>(*options.duration))
            break;
        if (!capture_started)
            continue;
        events();
        if (done())
            break; // the one event of a recording without a start condition has ended
        if (terminal) {
            std::string text = "\r";
            text += progress.line(sample()) + state();
            text += "\x1b[K";
            print(stdout, text);
            line_open = true;
        } else if (now >= next_plain) {
            next_plain = now + plain_progress_period;
            print(stdout, progress.line(sample()) + state() + "\n");
        }
    }

    try {
        engine.stop_capture();
    } catch (const std::exception& error) {
        if (failure.empty())
            failure = error.what();
    }
    if (failure.empty())
        failure = engine.capture().capture_error();
    // A stop while the logger's main firmware was still awaited: nothing was recorded.
    if (failure.empty() && !capture_started)
        failure = "Stopped before the capture started; nothing was recorded";
    events(); // the event the stop ended
    if (line_open)
        print(stdout, "\n");
    // The summary is of a capture that ran: a device that could not be opened never made a recording.
    if (capture_started && engine.capture().recorder()) {
        Progress whole; // the closing line gives the mean rate of the whole recording
        print(stdout, "Stopped: " + whole.line(sample()) + "\n");
    }
    if (!failure.empty()) {
        print(stderr, "tracelet-record: " + console_text(failure) + "\n");
        return 1;
    }
    if (const int status = stopped_at_once_status()) {
        print(stderr, "tracelet-record: stopped at once; what the logger still held was not read\n");
        return status;
    }
    return 0;
}

} // namespace

std::string device_line(std::size_t index, const Device& device)
{
    std::string line = std::to_string(index) + "  " + device.display_label + "  USB " + hex4(device.usb_id) +
                       ":" + hex4(device.usb_id >> 16) + "  bus " + std::to_string(device.usb_bus) + " port ";
    if (device.ports.empty())
        line += "-";
    for (std::size_t i = 0; i < device.ports.size(); ++i) {
        if (i)
            line += '.';
        line += std::to_string(device.ports[i]);
    }
    line += "  serial " + (device.serial.empty() ? std::string("-") : device.serial);
    line += is_bootloader(device) ? "  bootloader" : "  main firmware";
    return line;
}

int record_main(const std::vector<std::string>& args, const System& system)
{
    Options options;
    try {
        options = parse_options(args);
    } catch (const std::exception& error) {
        print(stderr,
              "tracelet-record: " + std::string(error.what()) + "\n\n" + usage + "\n" + trigger_usage);
        return 2;
    }
    if (options.help) {
        print(stdout, std::string(usage) + "\n" + trigger_usage);
        return 0;
    }
    if (options.version) {
        print(stdout, version_text() + "\n");
        return 0;
    }
    if (options.list) {
        try {
            std::vector<Device> devices = system.scan();
            if (devices.empty())
                print(stdout, "No Nelvar devices found. Check power, USB and drivers.\n");
            for (std::size_t i = 0; i < devices.size(); ++i)
                print(stdout, device_line(i, devices[i]) + "\n");
            return 0;
        } catch (const std::exception& error) {
            print(stderr, "tracelet-record: " + std::string(error.what()) + "\n");
            return 1;
        }
    }
    RecordingPlan plan;
    try {
        plan = recording_plan(options.trigger);
    } catch (const ConditionOptionError& error) {
        print(stderr, "tracelet-record: " + std::string(error.what()) + "\n");
        return 2;
    } catch (const std::exception& error) {
        print(stderr, "tracelet-record: " + std::string(error.what()) + "\n");
        return 1;
    }
    return run(options, system, std::move(plan));
}

} // namespace tvr::cli
