// A disk recording as the capture engine drives it: one Recorder for the whole capture, or, with a
// start or stop condition, one per triggered event with the frames of the seconds before its trigger
// (kept in a PreTriggerRing while it waits) and those until some seconds after its stop. Parts split
// by size (the Recorder), by capture time and at every event; a FileRing removes the oldest closed
// parts past a total size or age.
//
// Every frame is written at most once and, inside an event's window (from its pre-trigger time to
// the end of its post-trigger time), exactly once: frames written to an event never enter the ring,
// and a start while an event's post-trigger time runs continues that event instead of opening a new
// one over the same frames.
#pragma once

#include "core/recording/file_ring.h"
#include "core/recording/pre_trigger_ring.h"
#include "core/recording/recorder.h"
#include "core/recording/recording_plan.h"
#include "core/recording/trigger_condition.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvr {

struct RecordingState {
    enum Phase : std::uint8_t { Continuous, Waiting, Recording, After, Done } phase = Continuous;
    std::uint32_t event = 0;  // the event being recorded, or the last one
    std::uint32_t events = 0; // events begun so far
};

// "waiting for event 1", "recording event 3", "event 3: 5.0 s after its stop", ...
std::string state_text(const RecordingState& state);

class Recording {
public:
    // Wall-clock time in nanoseconds since 1970 UTC: the file ring's ages and the events' names.
    using WallClock = std::function<std::int64_t()>;

    // Without conditions part 1 is created here (failures throw, as the Recorder's); with them the
    // folder is checked here and parts are created as events begin.
    Recording(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
              std::uint32_t frame_limit, OutputOpener open = create_part_file, RecordingPlan plan = {},
              WallClock wall_clock = {});
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // As the Recorder's: the wall-clock time of tick 0, known at the capture's first frame.
    void set_start(std::int64_t start_unix_ns);
    void append(const Frame& frame);
    // Frames in time order, as a device batch: the conditions check them in one pass each.
    void append(std::span<const Frame> frames);
    // A mark: written where it falls (an event, or the ring while waiting) and a "mark" condition.
    void marker(const MarkerEvent& event);
    void note(const std::string& text);
    // The capture line; growing loss is a "loss" condition.
    void integrity(bool integrity, std::uint32_t dropped);
    void stop(std::string_view reason);
    // Flushing as the Recorder's; also lets time pass for the conditions with no frames (the capture
    // time is followed from the newest frame on with `now`), and prunes the file ring.
    void tick(std::chrono::steady_clock::time_point now);
    std::uint64_t count() const;
    std::uint32_t parts() const;
    void close();

    const TraceFormat& format() const { return format_; }
    // Every frame is written: no start or stop condition.
    bool records_everything() const { return plain; }
    RecordingState state() const;
    // The summary line of every event finished since the last call, oldest first.
    std::vector<std::string> take_summaries();
    // Files the file ring removed since the last call.
    std::vector<std::filesystem::path> take_removed();

    // The recording of event `number` triggered at `unix_ns` (local time) in EventFiles::Files mode.
    static std::filesystem::path event_path(const std::filesystem::path& path, std::uint32_t number,
                                            std::int64_t unix_ns);

private:
    void begin_event(std::uint64_t trigger_time);
    void end_event(const std::string& ended_by);
    void write(const Frame& frame);
    // An input without a frame (time passing, loss, a mark) at capture time `time`.
    void timed(std::uint64_t time, bool start_hit, bool stop_hit);
    void stopped_at(std::uint64_t time);
    void ended_after_stop(std::uint64_t time);
    std::string stop_text() const;
    void check_open() const;
    // Hands the open recorder's closed parts to the file ring.
    void watch_parts();
    void prune();
    std::int64_t wall_now() const;
    std::string clock_text(std::uint64_t time) const;

    mutable std::mutex lock;
    std::filesystem::path base_path;
    const TraceFormat& format_;
    std::uint32_t tick_rate;
    std::uint64_t split_bytes;
    std::uint32_t frame_limit;
    OutputOpener open_file;
    RecordingPlan plan;
    WallClock clock;
    bool plain;        // no conditions: one recorder, every frame
    bool fast = false; // plain and no file ring: append goes straight to the recorder

    std::unique_ptr<Recorder> recorder; // the open event's, or the whole recording's
    std::filesystem::path event_base;   // the path the open recorder numbers its parts after
    std::unique_ptr<TriggerCondition> start_condition;
    std::unique_ptr<TriggerCondition> stop_condition;
    std::optional<PreTriggerRing> ring;
    FileRing files;
    RecordingState state_;
    bool start_was = false; // the start condition held at the last input
    bool closed = false;
    bool have_capture = false;
    bool capture_integrity = false;
    std::uint32_t capture_dropped = 0;
    std::int64_t start_unix_ns = 0;
    bool start_known = false;
    std::int32_t utc_offset = 0;

    std::uint64_t trigger_time = 0;
    std::uint64_t window_start = 0; // the oldest time the open event keeps
    std::uint64_t stop_time = 0;
    std::uint64_t post_end = 0;
    std::uint64_t event_frames = 0;

    std::uint64_t done_frames = 0; // frames in recorders already closed
    std::uint32_t done_parts = 0;  // parts of recorders already closed
    std::uint32_t seen_parts = 0;  // parts of the open recorder already handed to the file ring
    std::uint64_t newest_time = 0;
    bool any_frame = false;
    bool frames_since_tick = false;
    bool anchored_ = false;
    std::chrono::steady_clock::time_point anchor_now{};
    std::uint64_t anchor_time = 0;
    std::chrono::steady_clock::time_point last_prune{};
    std::vector<std::string> summaries;
    std::vector<std::filesystem::path> removed;
};

} // namespace tvr
