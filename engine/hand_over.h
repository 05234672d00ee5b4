// What a device capture's worker thread hands to the window thread: the frames it read, the facts of
// the session it opened, its status text and the reason the capture ended. Everything is behind one
// lock; the window thread takes what is new on each collect. The recorder the worker writes is
// installed here as well, so that both threads find it.
#pragma once

#include "core/frame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace tvr {

class Recording;

class HandOver {
public:
    HandOver();
    ~HandOver(); // where Recording is complete
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // The opened session, reported once by the worker.
    struct Session {
        int device = -1; // index in the device list of the capture's start
        std::uint32_t hardware = 0;
        unsigned hz = 0;        // timestamp ticks per second
        bool integrity = false; // the device counts its losses
        std::string text;       // status text (UTF-8)
    };

    // What the window thread takes on a collect.
    struct Taken {
        std::string status;         // the worker's newest status text, empty when none
        bool access_prompt = false; // the device could not be opened because another program holds it
        int device = -1;            // a session opened on this device (negative when no new session)
        std::uint32_t hardware = 0;
        unsigned hz = 0;    // 0 when unchanged
        bool facts = false; // integrity and dropped below are news
        bool integrity = false;
        std::uint32_t dropped = 0; // frames the device counted as lost
        bool started = false;      // the first frame was read: start_unix_ns is its time of day
        std::int64_t start_unix_ns = 0;
    };

    // Worker side.

    // Queues frames read from the device; throws "Host receive queue full; capture stopped" when
    // more than `bound` frames would wait. While the window thread collects (set_collecting), it
    // waits for room instead.
    void deliver(std::span<const Frame> frames, std::uint32_t dropped, std::size_t bound);
    void session_opened(const Session& session);
    // The wall-clock time (ns since 1970 UTC) of the capture's time zero, the moment the first frame
    // was read; reported before that frame is delivered.
    void time_zero(std::int64_t start_unix_ns);
    // A status text (UTF-8) for the window while the capture goes on.
    void notice(const std::string& text);
    // Records the device sent that were no frame and were left out, so far in this capture.
    void set_bad_records(std::uint64_t count) { bad_records_.store(count); }
    // The capture ended with `text` (UTF-8), which becomes the status text and the stop reason.
    void failed(const std::string& text, bool access_prompt);
    // Installs the worker's recorder; it stays until clear().
    Recording* install_recorder(std::unique_ptr<Recording> recorder);

    // Window thread side.

    // Frames queued by the window thread itself (the demo source, tests).
    void queue(std::span<const Frame> frames);
    // Moves the queued frames into `frames` (emptied first; its buffer is handed back for reuse)
    // and returns the rest of what is new.
    Taken take(std::vector<Frame>& frames);
    std::size_t queued() const;
    // The window thread takes frames as they come (Stop while the device drains): a full queue then
    // holds the worker back rather than ending the capture. Cleared before the worker is joined
    // without collecting.
    void set_collecting(bool collecting);
    // The worker's newest status text not taken yet (either thread).
    std::string peek_status() const;
    // The reason the capture ended, empty when none.
    std::string capture_error() const;
    void set_capture_error(std::string text);
    // The recorder of the capture, or null. A device worker installs it once the logger is open,
    // while the window thread may already be looking; it is removed only while no worker runs.
    Recording* recorder() const { return shown_recorder_.load(std::memory_order_acquire); }
    std::uint64_t bad_records() const { return bad_records_.load(); }
    // Forgets everything, the recorder included.
    void clear();

private:
    mutable std::mutex guard_;
    std::condition_variable taken_; // frames were taken, or the window thread stopped collecting
    bool collecting_ = false;
    std::vector<Frame> pending_;
    Taken news_;
    std::string capture_error_;
    std::unique_ptr<Recording> recorder_;
    std::atomic<Recording*> shown_recorder_{nullptr}; // recorder_, for readers without the lock
    std::atomic<std::uint64_t> bad_records_{0};
};

} // namespace tvr
