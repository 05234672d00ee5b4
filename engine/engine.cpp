// The engine's parts put together, and the window commands that use more than one part.
#include "engine/engine.h"

#include <stdexcept>

namespace tvr {

namespace {

// The parts a front end leaves out: nothing is shown, and the file chooser is cancelled.
struct Untold final : StatusView, ListView, DeviceView, FirmwareTimer, FileChooser, FilterBoxes {
    void controls() override {}
    void repaint() override {}
    void set_record_to_disk(bool) override {}
    void widen_data_column() override {}
    void set_row_count(std::size_t) override {}
    void ensure_visible(std::size_t) override {}
    void invalidate_list() override {}
    void invalidate_data_columns() override {}
    void set_device_entries(const std::vector<std::string>&) override {}
    void set_device_entry(int, const std::string&) override {}
    void start_firmware_timer() override {}
    void stop_firmware_timer() override {}
    std::filesystem::path choose_file(FileChoice) override { return {}; }
    int bus_choice() const override { return 0; }
    std::u16string include_text() const override { return {}; }
    std::u16string exclude_text() const override { return {}; }
    void set_include_text(const std::u16string&) override {}
    void set_exclude_text(const std::u16string&) override {}
};

Untold untold;

WindowParts completed(WindowParts parts)
{
    if (!parts.status)
        parts.status = &untold;
    if (!parts.list)
        parts.list = &untold;
    if (!parts.devices)
        parts.devices = &untold;
    if (!parts.firmware_timer)
        parts.firmware_timer = &untold;
    if (!parts.files)
        parts.files = &untold;
    if (!parts.filter_boxes)
        parts.filter_boxes = &untold;
    return parts;
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

Engine::Engine(Window& window, const Clock& clock) : Engine(window.parts(), clock) {}

Engine::Engine(const WindowParts& parts, const Clock& clock)
    : parts_(completed(parts)), clock_(clock), status_(*parts_.status),
      list_(store_, parts_.choices, *parts_.list, *parts_.status),
      devices_(parts_.choices, parts_.prompts, *parts_.status, *parts_.devices, *parts_.firmware_timer,
               status_, seams_, clock_),
      capture_(store_, list_, devices_, parts_.choices, parts_.prompts, *parts_.status, *parts_.list, status_,
               seams_, clock_),
      files_(store_, list_, capture_, parts_.choices, *parts_.status, status_, seams_),
      transport_(store_, [this] { return capture_.tick_hz(); })
{
}

void Engine::tick()
{
    capture_.tick();
    // Transport timers run on the capture's clock; a stopped capture ends what is open.
    if (capture_.active())
        transport_.expire(capture_.rate_reference());
    else
        transport_.finish();
}

void Engine::start_capture(bool demo)
{
    if (capture_.active() || devices_.waiting())
        return;
    capture_.join_worker();
    capture_.collect();
    if (demo) {
        capture_.start_demo();
        return;
    }
    int index = devices_.selected();
    if (index < 0)
        throw std::runtime_error("Scan USB and select a Nelvar device first");
    if (is_bootloader(devices_.found()[static_cast<std::size_t>(index)]) && !identify_selected(true))
        return; // the firmware start, if accepted, starts the capture once the device is back
    index = devices_.selected();
    if (index < 0)
        throw std::runtime_error("Scan USB and select a Nelvar device first");
    capture_.start_device(devices_.found()[static_cast<std::size_t>(index)], index);
}

void Engine::open_trace(const std::filesystem::path& path)
{
    if (capture_.active() || devices_.waiting())
        throw std::runtime_error("Stop capture before opening a trace");
    capture_.join_worker();
    capture_.collect();
    // The discard question comes only once the new trace has opened.
    files_.open_trace(path, [this] { return capture_.confirm_discard(); });
    transport_.finish_trace();
}

void Engine::apply_filter()
{
    FilterBoxes& boxes = *parts_.filter_boxes;
    Filter next;
    next.lin = parts_.choices.lin_baud() != 0 ? 1 : 0;
    next.include = patterns(pattern_box_text(boxes.include_text()));
    next.exclude = patterns(pattern_box_text(boxes.exclude_text()));
    next.bus = boxes.bus_choice() - 1;
    boxes.set_include_text(pattern_text(next.include));
    boxes.set_exclude_text(pattern_text(next.exclude));
    list_.set_filter(std::move(next));
    list_.refresh(true);
}

void Engine::select_protocol(bool lin)
{
    Filter next = list_.filter();
    next.lin = lin ? 1 : 0;
    next.bus = -1;
    list_.set_filter(std::move(next));
    list_.refresh(true);
    status_.show(
        lin ? "LIN test RX: open SB36 (510-ohm pull-up) and qualify receiver levels/timing before use."
            : "CAN / CAN FD selected.");
}

void Engine::choose_recording_file()
{
    std::filesystem::path path = parts_.files->choose_file(FileChoice::recording);
    if (path.empty())
        return;
    capture_.set_recording_path(std::move(path));
    parts_.status->set_record_to_disk(true);
    status_.show("Recording: " + utf8(capture_.recording_path()) + " (numbered parts)");
}

void Engine::export_command()
{
    if (capture_.active())
        return;
    capture_.join_worker();
    capture_.collect();
    const std::filesystem::path path = parts_.files->choose_file(
        parts_.choices.lin_baud() != 0 ? FileChoice::export_lin : FileChoice::export_can);
    if (!path.empty())
        files_.export_to(path);
}

void Engine::clear_command()
{
    if (capture_.active())
        return;
    capture_.join_worker();
    capture_.collect();
    if (!capture_.confirm_discard())
        return;
    capture_.reset();
    status_.show("Capture cleared.");
}

void Engine::scan_usb()
{
    if (capture_.active() || devices_.waiting())
        return;
    if (capture_.worker_running()) {
        capture_.join_worker();
        capture_.collect();
    }
    devices_.scan();
}

bool Engine::identify_selected(bool capture_after)
{
    if (capture_.active())
        return false;
    return devices_.identify_selected(capture_after);
}

void Engine::poll_main_firmware(Clock::time_point now)
{
    if (devices_.poll_main_firmware(now) && devices_.capture_after_start())
        start_capture(false);
}

} // namespace tvr
