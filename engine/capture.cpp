// Starting, stopping and clearing captures, collecting queued frames and the memory policy.
#include "engine/engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace tvr {

namespace {

constexpr std::string_view demo_started = "Demo capture - simulated data; no USB device is open.";
constexpr std::string_view memory_limit_text =
    "Memory capture limit reached. Enable disk recording for longer sessions.";

} // namespace

Engine::Engine(Window& window, const Clock& clock) : window(window), clock(clock) {}

Engine::~Engine()
{
    cancel = true;
    join_worker();
}

void Engine::join_worker()
{
    if (worker.joinable())
        worker.join();
}

void Engine::set_status(std::string text)
{
    status = std::move(text);
    window.repaint();
}

void Engine::start_capture(bool demo)
{
    if (active || boot_waiting)
        return;
    join_worker();
    collect();
    if (!demo) {
        start_device_capture();
        return;
    }
    if (!confirm_discard())
        return;
    reset();
    demo_session = true;
    tick_hz = default_tick_hz;
    cancel = false;
    active = true;
    status = demo_started;
    window.controls();
    window.repaint();
    if (window.record_to_disk())
        attach_demo_recording();
}

void Engine::stop_capture()
{
    const bool cancelled_before = cancel.exchange(true);
    join_worker();
    active = false;
    try {
        collect();
        finish_recording();
    } catch (const std::exception& error) {
        // The recording's last write or close failed: the capture ended with that failure, in the
        // status and as the stop reason of a later export.
        tick_failure(error.what());
        throw;
    }
    if (!cancelled_before)
        status = demo_session ? "Demo stopped. Capture is ready to export."
                              : "Capture stopped. Captured frames are ready to export.";
    window.controls();
    window.repaint();
}

void Engine::collect()
{
    std::string worker_text;
    bool prompt = false;
    int device = -1;
    std::uint32_t hardware = 0;
    {
        std::lock_guard lock(guard);
        collected.swap(pending); // hands `pending` the emptied buffer of the last collect
        worker_text.swap(worker_status);
        prompt = std::exchange(pending_access_prompt, false);
        device = std::exchange(pending_device, -1);
        hardware = pending_hardware;
        if (pending_hz != 0)
            tick_hz = pending_hz;
        capture_dropped = pending_dropped;
        capture_integrity = pending_integrity;
    }

    if (device >= 0)
        session_report(device, hardware);
    if (!worker_text.empty())
        status = worker_text;

    std::exception_ptr failure;
    if (!collected.empty()) {
        data_arrived(worker_text.empty());
        // A failing frame or a failing close of the recording must not leave the display inconsistent:
        // the remaining steps still run and the first failure is raised at the end.
        try {
            retain(collected);
        } catch (...) {
            failure = std::current_exception();
        }
        collected.clear();
        try {
            if (!active && !worker.joinable())
                finish_recording();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        dirty = !(recorder && recording_finished && !recording_failed);
        last_arrival = clock.now();
        refresh(!window.scroll_log());
    } else {
        if (!active && !worker.joinable())
            finish_recording();
        if (!worker_text.empty()) {
            refresh(!window.scroll_log());
        } else {
            window.controls();
            if (active)
                window.invalidate_data_columns();
        }
    }

    if (prompt && !cancel)
        access_prompt(worker_text);
    if (failure)
        std::rethrow_exception(failure);
}

void Engine::retain(std::vector<Frame>& batch)
{
    const bool scroll = window.scroll_log();
    std::exception_ptr recording_error;
    for (Frame& frame : batch) {
        if (recorder) {
            if (records.size() >= recording_frame_limit)
                drop_oldest();
        } else if (records.size() >= memory_frame_limit) {
            cancel = true;
            set_status(std::string(memory_limit_text));
            break;
        }
        timeline.append(frame);
        if (demo_session && recorder && !recording_finished && !recording_error) {
            // The frame stays in memory even when the disk refuses it; the capture ends after the batch.
            try {
                recorder->append(frame);
            } catch (...) {
                recording_error = std::current_exception();
            }
        }
        records.push_back(frame);
        const auto index = static_cast<std::uint32_t>(records.size() - 1);
        if (scroll && filter.matches(frame))
            visible.push_back(index);
        stats_index.find_or_add(stats, message_key(frame)).observe(frame, index);
    }
    if (recording_error)
        std::rethrow_exception(recording_error);
}

void Engine::drop_oldest()
{
    constexpr auto dropped = static_cast<std::uint32_t>(recording_trim);
    records.erase(records.begin(), records.begin() + recording_trim);
    for (auto& entry : stats)
        entry.second.drop_front(dropped);
    std::erase_if(marker_events, [](const MarkerEvent& event) { return event.frame < dropped; });
    for (MarkerEvent& event : marker_events)
        event.frame -= dropped;
    const std::vector<std::uint32_t> kept = display_indices(records, stats, filter, window.scroll_log());
    visible.assign(kept.begin(), kept.end());
    rows_visible = 0;
    display_rows.clear();
}

void Engine::reset()
{
    {
        std::lock_guard lock(guard);
        pending.clear();
        worker_status.clear();
        capture_error.clear();
        pending_access_prompt = false;
        pending_device = -1;
        pending_hardware = 0;
        pending_hz = 0;
        pending_dropped = 0;
        pending_integrity = false;
    }
    RetainedVector<Frame>().swap(records); // give the memory of a long capture back
    RetainedVector<std::uint32_t>().swap(visible);
    RetainedVector<DisplayRow>().swap(display_rows);
    rows_visible = 0;
    marker_events.clear();
    stats.clear();
    stats_index.clear();
    timeline = Timeline{};
    dirty = false;
    demo_tick = 0;
    recorder.reset();
    recording_finished = false;
    recording_failed = false;
    capture_dropped = 0;
    capture_integrity = false;
    no_data_waiting = false;
    no_data_warned = false;
    capture_connected = false;
    refresh(false);
}

void Engine::tick()
{
    try {
        if (active && demo_session)
            demo_frames();
        if (!active)
            join_worker();
        collect();
        if (cancel && active)
            stop_capture();
        no_data_notice();
    } catch (const std::exception& error) {
        tick_failure(error.what());
    }
}

void Engine::tick_failure(const std::string& message)
{
    cancel = true;
    join_worker();
    active = false;
    {
        std::lock_guard lock(guard);
        capture_error = message;
    }
    status = message;
    window.controls();
    window.repaint();
}

std::uint64_t Engine::rate_reference() const
{
    if (records.empty())
        return 0;
    const std::uint64_t newest = records.back().time;
    if (!active)
        return newest;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now() - last_arrival);
    const double ticks = static_cast<double>(elapsed.count()) / 1e9 * tick_hz;
    return newest + (ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0);
}

} // namespace tvr
