// The device branch of start_capture and the worker thread that runs the USB session: it reads
// batches, stamps and records them, and hands them to the window thread.
#include "engine/capture.h"

#include "core/legacy.h"
#include "core/recording/recording.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

#include <charconv>
#include <chrono>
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
    OutputOpener files;
    RecordingPlan plan;
    const Clock* clock = nullptr; // outlives the worker
};

// What the worker shares with the window thread.
struct WorkerLink {
    HandOver& hand_over;
    std::atomic<bool>& active;
    const std::atomic<bool>& cancel;
    const std::atomic<bool>& skip_drain;
};

std::string session_description(const Device& device, const Usb& usb, unsigned hz)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, hz).ptr;
    return device_label(device, usb.hardware_id()) + " - " + std::string(digits, end) + " Hz timestamps. " +
           (usb.modern() ? "Capturing with acknowledged USB batches and device loss counters."
                         : "Capturing legacy USB; device-side loss cannot be measured.");
}

void capture_loop(WorkerLink link, Usb& usb, Recording* recorder, const Clock& clock)
{
    Timeline timeline;
    bool stopping = false;
    std::uint64_t bad_records = 0;
    for (;;) {
        if (link.cancel && !stopping) {
            usb.stop();
            if (!usb.modern()) {
                return; // a legacy device stops at once; what it still holds is not read
            }
            stopping = true;
        }
        if (stopping && link.skip_drain) {
            return;
        }
        std::vector<Frame> batch = usb.read();
        if (recorder) {
            recorder->integrity(usb.modern(), usb.info().lost);
        }
        if (!timeline.started && !batch.empty()) {
            // Time zero is the first frame's: its time of day is now, as it is read.
            const std::int64_t start = unix_ns(clock.wall_now());
            if (recorder) {
                recorder->set_start(start);
            }
            link.hand_over.time_zero(start);
        }
        // Stamped first, then recorded as one batch; a frame back in time ends the capture after the
        // frames before it are recorded.
        std::size_t stamped = 0;
        try {
            for (; stamped < batch.size(); ++stamped) {
                timeline.append(batch[stamped]);
            }
        } catch (...) {
            if (recorder) {
                recorder->append(std::span<const Frame>(batch.data(), stamped));
            }
            throw;
        }
        if (recorder) {
            recorder->append(std::span<const Frame>(batch));
        }
        if (recorder) {
            recorder->tick(std::chrono::steady_clock::now()); // nothing stays only in memory for long
        }
        link.hand_over.deliver(batch, usb.info().lost, pending_bound);
        if (usb.bad_records() != bad_records) {
            bad_records = usb.bad_records();
            link.hand_over.set_bad_records(bad_records);
            link.hand_over.notice(bad_record_notice(bad_records));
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

void device_worker(WorkerLink link, WorkerParams params)
{
    std::unique_ptr<Usb> usb;
    bool opening = true;
    try {
        usb = std::make_unique<Usb>(params.device, params.baud, std::move(params.system));
        opening = false;
        const unsigned hz = usb->timestamp_hz(fallback_hz);
        Recording* recorder = nullptr;
        if (params.record) {
            recorder = link.hand_over.install_recorder(std::make_unique<Recording>(
                params.path, hz, params.split, recording_part_frames, params.files, params.plan));
        }
        link.hand_over.session_opened({params.index, usb->hardware_id(), hz, usb->modern(),
                                       session_description(params.device, *usb, hz)});
        // Only this thread replaces the recorder while it runs, so it is used without the lock.
        capture_loop(link, *usb, recorder, *params.clock);
        usb.reset();
    } catch (const std::exception& error) {
        const bool prompt =
            opening && params.baud == 0 && dynamic_cast<const UsbAccessUnavailable*>(&error) != nullptr;
        const std::string text = error.what();
        usb.reset();
        link.hand_over.failed(text, prompt);
    }
    link.active = false;
}

} // namespace

void Capture::start_device(const Device& device, int index)
{
    check_recording_format();
    if (!confirm_discard()) {
        return;
    }
    reset();
    demo_session_ = false;
    worker_stamps_ = true; // the worker's timeline gives the frames their times
    tick_hz_ = default_tick_hz;
    cancel_ = false;
    active_ = true;
    status_.assign("Opening selected device...");
    status_view_.controls();
    status_view_.repaint();

    WorkerParams params;
    params.device = device;
    params.record = choices_.record_to_disk();
    params.path = recording_path_;
    params.split = choices_.split_size();
    params.baud = choices_.lin_baud();
    params.index = index;
    params.system = seams_.usb_system;
    params.files = seams_.recording_files;
    params.plan = recording_plan_;
    params.clock = &clock_;
    if (params.record && params.path.empty()) {
        active_ = false;
        status_view_.controls();
        throw std::runtime_error("Choose the recording filename first");
    }
    worker_ =
        std::thread(device_worker, WorkerLink{hand_over_, active_, cancel_, skip_drain_}, std::move(params));
}

} // namespace tvr
