// The capture engine: starts and stops captures, collects queued frames on the window thread, keeps
// the retained frames with their statistics, markers and list rows, records to disk and exports.
//
// One Engine serves one main window. Everything runs on the window thread except the device capture
// worker, which touches only the hand-over state under `guard` and the atomics `active` and `cancel`.
// The window reads the state below to paint; it changes it only through the operations.
#pragma once

#include "core/device.h"
#include "core/display.h"
#include "core/filter.h"
#include "core/frame.h"
#include "core/frame_stats.h"
#include "core/recorder.h"
#include "engine/clock.h"
#include "engine/output_file.h"
#include "engine/retained_memory.h"
#include "engine/stats_index.h"
#include "engine/window.h"
#include "usb/scan.h"
#include "usb/usb_system.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tvr {

inline constexpr unsigned default_tick_hz = 4000;
inline constexpr unsigned demo_frames_per_tick = 24;
inline constexpr std::size_t memory_frame_limit = 1'000'000;  // retained frames without a recording
inline constexpr std::size_t recording_frame_limit = 100'000; // with a recording: trim when reached
inline constexpr std::size_t recording_trim = 10'000;         // oldest frames dropped per trim
inline constexpr std::uint32_t recording_part_frames = 250'000;
inline constexpr unsigned payload_bytes_per_row = 16;

inline constexpr std::string_view initial_status = "Ready. Scan USB and select a device to capture CAN data.";

// Bytes per recording part for a split choice of the window.
std::uint64_t split_bytes(int choice);

// Demo frame number n at `hz` ticks per second: the CAN form, or the LIN form when `lin`.
Frame demo_frame(std::uint32_t n, unsigned hz, bool lin);

class Engine {
public:
    explicit Engine(Window& window, const Clock& clock = steady_clock());
    // Cancels a running device capture and waits for its worker.
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Capture. Refusals throw std::runtime_error with the user-facing text.
    void start_capture(bool demo);
    void stop_capture();
    void collect();
    void reset();
    // The 200 ms tick: demo frames, joining an ended worker, collect, stop on cancel, notices. A
    // failure ends the capture and becomes the status text (tick_failure); it never escapes.
    void tick();
    // Ends the capture after a failure in a timer handler: the text goes to the status and the
    // recording's stop line.
    void tick_failure(const std::string& message);
    // Current capture time in ticks: the reference for rates and the stale state.
    std::uint64_t rate_reference() const;

    // Markers 1 to 3 on the newest retained frame.
    void add_marker(unsigned number);
    // Closes the recording once, after its capture line and, after a failure, its stop line.
    void finish_recording();

    // The filter boxes, the bus box and the protocol into the active filter (the Apply command).
    void apply_filter();
    // The protocol switch: the filter keeps its patterns, takes the protocol and all buses; rows are
    // rebuilt and the protocol's status text is shown.
    void select_protocol(bool lin);

    // Rebuilds the list rows (and `visible` when `rebuild`) and updates the frame list.
    void refresh(bool rebuild);
    std::size_t row_count() const;
    // The list row `row`; throws std::out_of_range at or beyond row_count().
    DisplayRow row_at(unsigned row) const;

    // Writes the retained frames that pass the filter, with the markers, to ASC or LIN CSV.
    void export_to(const std::filesystem::path& path);
    // Loads an ASC trace (all parts of a recording when one part is chosen) as a finished capture.
    void open_trace(const std::filesystem::path& path);

    // Commands of the window that need only the engine.
    void choose_recording_file(); // "Recording file..."
    void export_command();        // "Export ASC"
    void clear_command();         // "Clear"
    // True when nothing unsaved would be lost, or the user agreed to discard it.
    bool confirm_discard();
    // Joins the worker of an ended capture, if any.
    void join_worker();

    // Device discovery and firmware start on the window thread.
    void scan_usb();
    void fill_devices(int select);
    bool identify_selected(bool capture_after);
    void poll_main_firmware(Clock::time_point now);

    // Hand-over state shared with the worker, guarded by `guard`.
    mutable std::mutex guard;
    std::vector<Frame> pending;
    std::string worker_status; // UTF-8
    std::string capture_error; // UTF-8; the reason the capture ended, empty when none
    bool pending_access_prompt = false;
    int pending_device = -1;
    std::uint32_t pending_hardware = 0;
    std::uint32_t pending_hz = 0;
    bool pending_integrity = false;
    std::uint32_t pending_dropped = 0;
    // Installed under `guard`; replaced only while no worker reads it, so both threads use it without.
    std::unique_ptr<Recorder> recorder;

    std::atomic<bool> active{false};
    std::atomic<bool> cancel{false};

    // Window thread only.
    RetainedVector<Frame> records;
    StatsMap stats;
    RetainedVector<std::uint32_t> visible;
    Filter filter;
    std::vector<MarkerEvent> marker_events;
    Timeline timeline;
    unsigned tick_hz = default_tick_hz;
    bool demo_session = false;
    std::uint32_t demo_tick = 0;
    bool dirty = false;
    std::string status{initial_status}; // UTF-8
    bool capture_connected = false;
    Clock::time_point connected_at{};
    bool no_data_waiting = false;
    bool no_data_warned = false;
    Clock::time_point last_arrival{};
    std::uint32_t capture_dropped = 0;
    bool capture_integrity = false;
    bool recording_finished = false;
    std::filesystem::path recording_path;
    std::thread worker;

    // The list rows built from `visible`.
    RetainedVector<DisplayRow> display_rows;
    bool tree_rows = false;
    unsigned payload_line_bytes = payload_bytes_per_row;

    // Device discovery and firmware start.
    std::vector<Device> devices;
    bool boot_waiting = false;
    Device boot_target;
    DeviceInfo boot_identity;
    Clock::time_point boot_deadline{};
    bool capture_after_boot = false;

    // File seams: recording parts and export files (tests inject failures here).
    RecordingFileOpener recording_files = create_recording_file;
    OutputFileOpener output_files = open_output_file;
    // USB seams: the transports and waits of device operations, and discovery (tests put the
    // simulated logger here).
    UsbSystem usb_system = default_usb_system();
    std::function<std::vector<Device>()> scan_devices = [] { return scan(); };

private:
    Window& window;
    const Clock& clock;

    // The device branch of start_capture: checks the selection, starts the worker.
    void start_device_capture();

    void demo_frames();
    void attach_demo_recording();
    // Moves one collected batch into the retained state under the memory policy.
    void retain(std::vector<Frame>& batch);
    void drop_oldest();
    void set_status(std::string text);

    // Device capture reports handled on the window thread.
    void session_report(int device, std::uint32_t hardware);
    void data_arrived(bool worker_text_empty);
    void access_prompt(const std::string& worker_text);
    void no_data_notice();

    detail::StatsIndex stats_index;
    std::vector<Frame> collected;  // reused buffer for the batch taken from `pending`
    bool recording_failed = false; // closing the recording failed: the data is not safe on disk
    // `display_rows` were built from the first `rows_visible` entries of `visible` as they are now.
    std::size_t rows_visible = 0;
};

} // namespace tvr
