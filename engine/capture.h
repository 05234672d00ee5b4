// One capture at a time, from the demo source or a device: starting and stopping it, collecting the
// frames its worker hands over into the store under the memory policy, its disk recording, markers,
// and the notices about data (not) arriving.
//
// Everything runs on the window thread except the device worker, which reaches the window thread only
// through the hand-over and the `active` and `cancel` flags.
#pragma once

#include "core/device.h"
#include "core/frame.h"
#include "core/recording/recording_plan.h"
#include "engine/choices.h"
#include "engine/clock.h"
#include "engine/devices.h"
#include "engine/frame_list.h"
#include "engine/hand_over.h"
#include "engine/prompts.h"
#include "engine/retention.h"
#include "engine/seams.h"
#include "engine/status_line.h"
#include "engine/transport_demo.h"
#include "engine/views.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tvr {

class FrameStore;

class Recording;

inline constexpr unsigned default_tick_hz = 4000;
inline constexpr unsigned demo_frames_per_tick = 24;
inline constexpr std::uint32_t recording_part_frames = 250'000;

// Bytes per recording part for a split choice of the window.
std::uint64_t split_bytes(int choice);

// Demo frame number n at `hz` ticks per second: the CAN form, or the LIN form when `lin`.
Frame demo_frame(std::uint32_t n, unsigned hz, bool lin);

// What the CAN demo sends: the twelve identifiers of the signal demo, or the transport demo's J1939
// and diagnostic traffic (transport_demo.h). The LIN demo is the same for both.
enum class DemoTraffic : std::uint8_t { Signals, Transport };
// The simulated time one demo tick stands for.
inline constexpr std::uint32_t demo_tick_ms = 200;

// The facts of a finished capture loaded from a file.
struct FinishedCapture {
    unsigned tick_hz = 0;
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop_reason;        // UTF-8; empty when the capture ended normally
    std::int64_t start_unix_ns = 0; // the file's wall-clock time of time zero; 0 when it has none
    bool directions = true;         // the file said every frame's direction
};

class Capture {
public:
    Capture(FrameStore& store, FrameList& list, Devices& devices, Choices& choices, Prompts& prompts,
            StatusView& status_view, ListView& list_view, StatusLine& status, const Seams& seams,
            const Clock& clock);
    // Cancels a running device capture and waits for its worker.
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Starting and stopping. Refusals throw std::runtime_error with the user-facing text.
    void start_demo();
    // Starts the worker on device `index` of the list (its identification is done).
    void start_device(const Device& device, int index);
    void stop();
    void collect();
    // Drops the retained capture and everything the last capture left.
    void reset();
    // The 200 ms tick: demo frames, joining an ended worker, collect, stop on cancel, notices. A
    // failure ends the capture and becomes the status text (tick_failure); it never escapes.
    void tick();
    // Ends the capture after a failure in a timer handler: the text goes to the status and the
    // recording's stop line.
    void tick_failure(const std::string& message);
    // Joins the worker of an ended capture, if any.
    void join_worker();
    // Asks the running capture to stop; the next tick stops it.
    void cancel() { cancel_ = true; }
    // Set (from any thread or a signal handler) to make the stop read nothing more of what the device
    // still holds, so that it ends at once; the recording is still closed as on any stop.
    std::atomic<bool>& skip_drain() { return skip_drain_; }

    // Markers 1 to 3 on the newest retained frame.
    void add_marker(unsigned number);
    // Closes the recording once, after its capture line and, after a failure, its stop line.
    void finish_recording();
    // True when nothing unsaved would be lost, or the user agreed to discard it.
    bool confirm_discard();
    // The retained frames were all written to a file.
    void saved() { dirty_ = false; }
    // The retained data changed in a way no file holds yet (markers set by a caller).
    void unsaved() { dirty_ = true; }
    // Takes the facts of a trace loaded into the (reset) store as a stopped capture.
    void load_finished(const FinishedCapture& facts);

    // A device capture that a caller feeds through hand_over() instead of a worker: tests and
    // benchmarks stand in for the device this way.
    void begin_fed_capture();
    HandOver& hand_over() { return hand_over_; }
    const HandOver& hand_over() const { return hand_over_; }
    // The demo goes on with frame number n (benchmarks that load demo frames through the hand-over).
    void continue_demo_at(std::uint32_t n) { demo_tick_ = n; }
    // The traffic of the next demo started.
    void set_demo_traffic(DemoTraffic traffic) { demo_traffic_ = traffic; }
    DemoTraffic demo_traffic() const { return demo_traffic_; }

    bool active() const { return active_; }
    bool cancelled() const { return cancel_; }
    bool worker_running() const { return worker_.joinable(); }
    bool demo() const { return demo_session_; }
    unsigned tick_hz() const { return tick_hz_; }
    // Wall-clock time of time zero (the first frame's time 0) in nanoseconds since 1970 UTC, taken
    // when the first frame arrived, or an opened trace's own; 0 when unknown (no frame yet, or a trace
    // without a start time).
    std::int64_t start_unix_ns() const { return start_unix_ns_; }
    // Every retained frame's direction is known: a device's capture, or a trace that said them.
    bool directions() const { return directions_; }
    // Current capture time in ticks: the reference for rates and the stale state.
    std::uint64_t rate_reference() const;
    // Retained data not yet safe in a file.
    bool dirty() const { return dirty_; }
    bool connected() const { return connected_; }
    Clock::time_point connected_at() const { return connected_at_; }
    bool no_data_waiting() const { return no_data_waiting_; }
    bool no_data_warned() const { return no_data_warned_; }
    // Device-side loss and whether the device counts it.
    std::uint32_t dropped() const { return dropped_; }
    bool integrity() const { return integrity_; }
    // Records of a legacy device that were no frame, left out (and said in the status) so far.
    std::uint64_t bad_records() const { return hand_over_.bad_records(); }
    // The reason the capture ended (UTF-8), empty when none.
    std::string capture_error() const { return hand_over_.capture_error(); }

    const std::filesystem::path& recording_path() const { return recording_path_; }
    void set_recording_path(std::filesystem::path path) { recording_path_ = std::move(path); }
    // Splits by time, the file ring and the start and stop conditions of the next recordings.
    const RecordingPlan& recording_plan() const { return recording_plan_; }
    void set_recording_plan(RecordingPlan plan) { recording_plan_ = std::move(plan); }
    const Recording* recorder() const { return hand_over_.recorder(); }
    bool recording_finished() const { return recording_finished_; }

private:
    void demo_frames();
    void attach_demo_recording();
    // Refuses a LIN capture recorded to a format that cannot carry LIN, before anything is created.
    void check_recording_format() const;
    // Moves one collected batch into the store under the memory policy.
    void retain(std::vector<Frame>& batch);

    // Device capture reports handled on the window thread.
    void data_arrived(bool worker_text_empty);
    void access_prompt(const std::string& worker_text);
    void no_data_notice();

    FrameStore& store_;
    FrameList& list_;
    Devices& devices_;
    Choices& choices_;
    Prompts& prompts_;
    StatusView& status_view_;
    ListView& list_view_;
    StatusLine& status_;
    const Seams& seams_;
    const Clock& clock_;

    HandOver hand_over_;
    std::atomic<bool> active_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> skip_drain_{false};
    std::thread worker_;

    Timeline timeline_; // the times of demo and fed frames; a device worker stamps its own
    bool worker_stamps_ = false;
    unsigned tick_hz_ = default_tick_hz;
    std::int64_t start_unix_ns_ = 0;
    bool directions_ = true;
    bool start_known_ = false; // start_unix_ns_ is the capture's (0 may be a test's fixed clock)
    bool demo_session_ = false;
    std::uint32_t demo_tick_ = 0; // the signal demo's next frame number; the transport demo's ticks
    DemoTraffic demo_traffic_ = DemoTraffic::Signals;
    TransportDemo transport_demo_;
    bool dirty_ = false;
    bool connected_ = false;
    Clock::time_point connected_at_{};
    bool no_data_waiting_ = false;
    bool no_data_warned_ = false;
    Clock::time_point last_arrival_{};
    std::uint32_t dropped_ = 0;
    bool integrity_ = false;
    std::filesystem::path recording_path_;
    RecordingPlan recording_plan_;
    bool recording_finished_ = false;
    bool recording_failed_ = false; // closing the recording failed: the data is not safe on disk
    std::vector<Frame> collected_;  // reused buffer for the batch taken from the hand-over
};

} // namespace tvr
