// The capture engine of one front end: the parts below, put together, and the window's commands that
// need more than one of them. Each part has its own header:
//   frame_store.h  the retained frames, their statistics and markers, with change notifications
//   frame_list.h   the frame list: filter, shown frames and rows (a reader of the store)
//   capture.h      starting, stopping and collecting captures, recording, markers, notices
//   devices.h      discovery, identification and the firmware start
//   trace_files.h  export and Open trace
//   transport_feed.h  the transport protocols' messages of the retained frames
//   window.h       the boundary with the front end (choices.h, prompts.h, views.h)
// The window's features see it through the small interfaces it implements (frame_view.h,
// capture_state.h, capture_control.h, recording_control.h, trace_opening.h) and the transport feed, so that
// they do not include this header.
#pragma once

#include "engine/capture.h"
#include "engine/capture_control.h"
#include "engine/capture_state.h"
#include "engine/clock.h"
#include "engine/devices.h"
#include "engine/frame_list.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "engine/recording_control.h"
#include "engine/seams.h"
#include "engine/status_line.h"
#include "engine/trace_files.h"
#include "engine/trace_opening.h"
#include "engine/transport_feed.h"
#include "engine/window.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace tvr {

class Engine final : public FrameView,
                     public CaptureState,
                     public CaptureControl,
                     public RecordingControl,
                     public TraceOpening {
public:
    explicit Engine(Window& window, const Clock& clock = steady_clock());
    explicit Engine(const WindowParts& parts, const Clock& clock = steady_clock());

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const FrameStore& store() const override { return store_; }
    FrameStore& store() override { return store_; }
    const FrameList& list() const override { return list_; }
    const Capture& capture() const { return capture_; }
    Capture& capture() { return capture_; }
    const Devices& devices() const { return devices_; }
    Devices& devices() { return devices_; }
    TraceFiles& files() { return files_; }
    const Clock& clock() const { return clock_; }
    const TransportFeed& transport() const { return transport_; }
    TransportFeed& transport() { return transport_; }
    Seams& seams() { return seams_; }

    const std::string& status() const override { return status_.text(); }
    // A status text of the front end's own; drawn with its next repaint.
    void set_status(std::string text) { status_.assign(std::move(text)); }
    bool active() const override { return capture_.active(); }
    // A firmware start was requested and the device is not back yet.
    bool boot_waiting() const override { return devices_.waiting(); }
    std::uint32_t dropped() const override { return capture_.dropped(); }
    bool transport_demo() const override
    {
        return capture_.active() && capture_.demo() && capture_.demo_traffic() == DemoTraffic::Transport;
    }
    unsigned tick_hz() const override { return capture_.tick_hz(); }
    std::int64_t start_unix_ns() const override { return capture_.start_unix_ns(); }
    bool directions() const override { return capture_.directions(); }

    // Capture. Refusals throw std::runtime_error with the user-facing text.
    void start_capture(bool demo);
    void stop_capture() { capture_.stop(); }
    void collect() override { capture_.collect(); }
    void reset() override { capture_.reset(); }
    void tick();
    void tick_failure(const std::string& message) { capture_.tick_failure(message); }
    std::uint64_t rate_reference() const override { return capture_.rate_reference(); }
    void add_marker(unsigned number) { capture_.add_marker(number); }
    void finish_recording() { capture_.finish_recording(); }
    bool confirm_discard() override { return capture_.confirm_discard(); }
    void join_worker() override { capture_.join_worker(); }

    // The filter boxes, the bus box and the protocol into the active filter (the Apply command).
    void apply_filter() override;
    // The protocol switch: the filter keeps its patterns, takes the protocol and all buses; rows are
    // rebuilt and the protocol's status text is shown.
    void select_protocol(bool lin);
    // Rebuilds the list rows (and the shown frames when `rebuild`) and updates the frame list.
    void refresh(bool rebuild) override { list_.refresh(rebuild); }
    std::size_t row_count() const override { return list_.row_count(); }
    DisplayRow row_at(unsigned row) const override { return list_.row_at(row); }

    void export_to(const std::filesystem::path& path) { files_.export_to(path); }
    // Reads the trace first; only one that opened replaces the capture, after the discard question.
    void open_trace(const std::filesystem::path& path) override;
    // The signal database the trace last opened carries, if any.
    const std::optional<AttachedDatabase>& attached_database() const override
    {
        return files_.attached_database();
    }

    // The disk recording's plan and its running recorder (the capture's).
    void set_recording_plan(RecordingPlan plan) override { capture_.set_recording_plan(std::move(plan)); }
    const Recording* recorder() const override { return capture_.recorder(); }

    // Commands of the window that need only the engine.
    void choose_recording_file(); // "Recording file..."
    void export_command();        // "Export ASC"
    void clear_command();         // "Clear"

    // Device discovery and firmware start on the window thread.
    void scan_usb();
    void fill_devices(int select) { devices_.fill(select); }
    bool identify_selected(bool capture_after);
    void poll_main_firmware(Clock::time_point now);

private:
    WindowParts parts_;
    const Clock& clock_;
    Seams seams_;
    StatusLine status_;
    FrameStore store_;
    FrameList list_;
    Devices devices_;
    Capture capture_;
    TraceFiles files_;
    TransportFeed transport_;
};

} // namespace tvr
