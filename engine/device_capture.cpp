// The device branch of start_capture and the worker thread that runs the USB session: it reads
// batches, stamps and records them, and hands them to the window thread through `pending`.
#include "engine/engine.h"

#include "core/legacy.h"
#include "core/recorder.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

#include <charconv>
#include <stdexcept>
#include <thread>

namespace tvr {
namespace {

constexpr std::size_t pending_bound = 65'536; // device frames waiting for the window thread
constexpr unsigned fallback_hz = 4000;
constexpr auto idle_pause = std::chrono::milliseconds(1);

struct WorkerParams {
    Device device;
    bool record = false;
    std::filesystem::path path;
    std::uint64_t split = 0;
    unsigned baud = 0;
    int index = -1;
    UsbSystem system;
    RecordingFileOpener files;
};

std::string session_description(const Device& device, const Usb& usb, unsigned hz)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, hz).ptr;
    return device_label(device, usb.hardware_id()) + " - " + std::string(digits, end) + " Hz timestamps. " +
           (usb.modern() ? "Capturing with acknowledged USB batches and device loss counters."
                         : "Capturing legacy USB; device-side loss cannot be measured.");
}

void capture_loop(Engine& engine, Usb& usb, Recorder* recorder)
{
    Timeline timeline;
    bool stopping = false;
    std::uint64_t bad_records = 0;
    for (;;) {
        if (engine.cancel && !stopping) {
            usb.stop();
            if (!usb.modern()) {
                return; // a legacy device stops at once; what it still holds is not read
            }
            stopping = true;
        }
        std::vector<Frame> batch = usb.read();
        if (recorder) {
            recorder->integrity(usb.modern(), usb.info().lost);
        }
        for (Frame& frame : batch) {
            timeline.append(frame);
            if (recorder) {
                recorder->append(frame);
            }
        }
        {
            std::lock_guard hold(engine.guard);
            if (engine.pending.size() + batch.size() > pending_bound) {
                throw std::runtime_error("Host receive queue full; capture stopped");
            }
            engine.pending.insert(engine.pending.end(), batch.begin(), batch.end());
            engine.pending_dropped = usb.info().lost;
            if (usb.bad_records() != bad_records) {
                bad_records = usb.bad_records();
                engine.worker_status = bad_record_notice(bad_records);
            }
        }
        if (batch.empty()) {
            if (stopping) {
                usb.stop(); // drained: the device holds nothing more
                return;
            }
            std::this_thread::sleep_for(idle_pause); // resumed when a signal cuts it short
        }
    }
}

void device_worker(Engine& engine, WorkerParams params)
{
    std::unique_ptr<Usb> usb;
    bool opening = true;
    try {
        usb = std::make_unique<Usb>(params.device, params.baud, std::move(params.system));
        opening = false;
        const unsigned hz = usb->timestamp_hz(fallback_hz);
        if (params.record) {
            auto recorder = std::make_unique<Recorder>(params.path, hz, params.split, recording_part_frames,
                                                       params.files);
            std::lock_guard hold(engine.guard);
            engine.recorder = std::move(recorder);
        }
        {
            std::lock_guard hold(engine.guard);
            engine.pending_hz = hz;
            engine.pending_integrity = usb->modern();
            engine.pending_device = params.index;
            engine.pending_hardware = usb->hardware_id();
            engine.worker_status = session_description(params.device, *usb, hz);
        }
        // Only this thread replaces the recorder while it runs, so it is read without the lock.
        capture_loop(engine, *usb, params.record ? engine.recorder.get() : nullptr);
        usb.reset();
    } catch (const std::exception& error) {
        const bool prompt =
            opening && params.baud == 0 && dynamic_cast<const UsbAccessUnavailable*>(&error) != nullptr;
        const std::string text = error.what();
        usb.reset();
        std::lock_guard hold(engine.guard);
        engine.capture_error = text;
        engine.worker_status = text;
        if (prompt) {
            engine.pending_access_prompt = true;
        }
    }
    engine.active = false;
}

} // namespace

void Engine::start_device_capture()
{
    const auto valid = [this](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < devices.size();
    };
    int index = window.selected_device();
    if (!valid(index)) {
        throw std::runtime_error("Scan USB and select a Nelvar device first");
    }
    if (is_bootloader(devices[static_cast<std::size_t>(index)]) && !identify_selected(true)) {
        return; // the firmware start, if accepted, starts the capture once the device is back
    }
    index = window.selected_device();
    if (!valid(index)) {
        throw std::runtime_error("Scan USB and select a Nelvar device first");
    }
    if (!confirm_discard()) {
        return;
    }
    reset();
    demo_session = false;
    tick_hz = default_tick_hz;
    cancel = false;
    active = true;
    status = "Opening selected device...";
    window.controls();
    window.repaint();

    WorkerParams params;
    params.device = devices[static_cast<std::size_t>(index)];
    params.record = window.record_to_disk();
    params.path = recording_path;
    params.split = split_bytes(window.split_choice());
    params.baud = window.lin_baud();
    params.index = index;
    params.system = usb_system;
    params.files = recording_files;
    if (params.record && params.path.empty()) {
        active = false;
        window.controls();
        throw std::runtime_error("Choose the recording filename first");
    }
    worker = std::thread(device_worker, std::ref(*this), std::move(params));
}

} // namespace tvr
