// Starting, stopping and clearing captures, collecting handed-over frames and the memory policy.
#include "engine/capture.h"
#include "core/recording/recording.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tvr {

namespace {

constexpr std::string_view demo_started = "Demo capture - simulated data; no USB device is open.";
constexpr std::string_view memory_limit_text =
    "Memory capture limit reached. Enable disk recording for longer sessions.";

// Frames stamped and stored at a time: a slice stays in the cache from the stamping through the
// statistics to the frame list's rows, instead of each step reading the whole batch again.
constexpr std::size_t slice_frames = 512;

constexpr auto drain_pause = std::chrono::milliseconds(5);

} // namespace

Capture::Capture(FrameStore& store, FrameList& list, Devices& devices, Choices& choices, Prompts& prompts,
                 StatusView& status_view, ListView& list_view, StatusLine& status, const Seams& seams,
                 const Clock& clock)
    : store_(store), list_(list), devices_(devices), choices_(choices), prompts_(prompts),
      status_view_(status_view), list_view_(list_view), status_(status), seams_(seams), clock_(clock)
{
}

Capture::~Capture()
{
    cancel_ = true;
    join_worker();
}

void Capture::join_worker()
{
    if (worker_.joinable())
        worker_.join();
}

void Capture::start_demo()
{
    check_recording_format();
    if (!confirm_discard())
        return;
    reset();
    demo_session_ = true;
    tick_hz_ = default_tick_hz;
    cancel_ = false;
    active_ = true;
    status_.assign(std::string(demo_started));
    status_view_.controls();
    status_view_.repaint();
    if (choices_.record_to_disk())
        attach_demo_recording();
}

void Capture::begin_fed_capture()
{
    demo_session_ = false;
    active_ = true;
}

void Capture::stop()
{
    const bool cancelled_before = cancel_.exchange(true);
    try {
        // A device that stops with much still queued hands all of it over while it drains, more than
        // the hand-over holds: take it as it comes until the worker has ended, the worker waiting for
        // room meanwhile. A failure here clears that before the worker is joined.
        struct Collecting {
            HandOver& hand_over;
            explicit Collecting(HandOver& h) : hand_over(h) { hand_over.set_collecting(true); }
            ~Collecting() { hand_over.set_collecting(false); }
        } collecting(hand_over_);
        while (worker_.joinable() && active_) {
            collect();
            std::this_thread::sleep_for(drain_pause);
        }
        join_worker();
        active_ = false;
        collect();
        finish_recording();
    } catch (const std::exception& error) {
        // The recording's last write or close failed: the capture ended with that failure, in the
        // status and as the stop reason of a later export.
        tick_failure(error.what());
        throw;
    }
    if (!cancelled_before)
        status_.assign(demo_session_ ? "Demo stopped. Capture is ready to export."
                                     : "Capture stopped. Captured frames are ready to export.");
    status_view_.controls();
    status_view_.repaint();
}

void Capture::collect()
{
    const HandOver::Taken news = hand_over_.take(collected_);
    if (news.hz != 0)
        tick_hz_ = news.hz;
    if (news.started) {
        start_unix_ns_ = news.start_unix_ns;
        start_known_ = true;
    }
    if (news.facts) {
        dropped_ = news.dropped;
        integrity_ = news.integrity;
    }
    if (news.device >= 0 && devices_.session_opened(news.device, news.hardware)) {
        connected_ = true;
        connected_at_ = clock_.now();
    }
    if (!news.status.empty())
        status_.assign(news.status);

    std::exception_ptr failure;
    if (!collected_.empty()) {
        data_arrived(news.status.empty());
        // A failing frame or a failing close of the recording must not leave the display inconsistent:
        // the remaining steps still run and the first failure is raised at the end.
        try {
            retain(collected_);
        } catch (...) {
            failure = std::current_exception();
        }
        collected_.clear();
        try {
            if (!active_ && !worker_.joinable())
                finish_recording();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        // A recording on conditions holds only its events: the rest is safe nowhere else.
        dirty_ = !(hand_over_.recorder() && hand_over_.recorder()->records_everything() &&
                   recording_finished_ && !recording_failed_);
        last_arrival_ = clock_.now();
        list_.update();
    } else {
        if (!active_ && !worker_.joinable())
            finish_recording();
        if (!news.status.empty()) {
            list_.update();
        } else {
            status_view_.controls();
            if (active_)
                list_view_.invalidate_data_columns();
        }
    }

    if (news.access_prompt && !cancel_)
        access_prompt(news.status);
    if (failure)
        std::rethrow_exception(failure);
}

void Capture::retain(std::vector<Frame>& batch)
{
    Recording* recorder = hand_over_.recorder();
    const bool record_here = demo_session_ && recorder && !recording_finished_;
    std::exception_ptr recording_error;
    if (!batch.empty() && !timeline_.started && !start_known_) {
        // The demo's and a fed capture's time zero is now; a device worker reports its own.
        start_unix_ns_ = unix_ns(clock_.wall_now());
        start_known_ = true;
        if (record_here) {
            try {
                recorder->set_start(start_unix_ns_);
            } catch (...) {
                recording_error = std::current_exception();
            }
        }
    }
    std::size_t done = 0;
    while (done < batch.size()) {
        // The memory policy acts before the frame that would pass the limit.
        if (recorder) {
            if (store_.size() >= recording_frame_limit)
                store_.drop_oldest(recording_trim);
        } else if (store_.size() >= memory_frame_limit) {
            cancel_ = true;
            status_.show(std::string(memory_limit_text));
            break;
        }
        const std::size_t limit = recorder ? recording_frame_limit : memory_frame_limit;
        const std::size_t take = std::min({batch.size() - done, limit - store_.size(), slice_frames});
        Frame* const part = batch.data() + done;
        std::size_t stamped = 0;
        // The frames stay in memory even when the disk refuses them; the capture ends after the batch.
        auto record = [&] {
            if (!record_here || recording_error || stamped == 0)
                return;
            try {
                recorder->append(std::span<const Frame>(part, stamped));
            } catch (...) {
                recording_error = std::current_exception();
            }
        };
        try {
            for (; stamped < take; ++stamped) {
                if (!worker_stamps_) // a device worker's frames have their times already
                    timeline_.append(part[stamped]);
            }
        } catch (...) {
            // Time went backwards: the frames before this one are kept.
            record();
            store_.append({part, stamped});
            throw;
        }
        record();
        store_.append({part, take});
        done += take;
    }
    if (record_here && !recording_error) {
        try {
            recorder->tick(std::chrono::steady_clock::now()); // nothing stays only in memory for long
        } catch (...) {
            recording_error = std::current_exception();
        }
    }
    if (recording_error)
        std::rethrow_exception(recording_error);
}

void Capture::reset()
{
    hand_over_.clear();
    store_.clear();
    timeline_ = Timeline{};
    worker_stamps_ = false;
    start_unix_ns_ = 0;
    start_known_ = false;
    directions_ = true;
    dirty_ = false;
    demo_tick_ = 0;
    recording_finished_ = false;
    recording_failed_ = false;
    dropped_ = 0;
    integrity_ = false;
    no_data_waiting_ = false;
    no_data_warned_ = false;
    connected_ = false;
    list_.refresh(false);
}

void Capture::tick()
{
    try {
        if (active_ && demo_session_)
            demo_frames();
        if (!active_)
            join_worker();
        collect();
        if (cancel_ && active_)
            stop();
        no_data_notice();
    } catch (const std::exception& error) {
        tick_failure(error.what());
    }
}

void Capture::tick_failure(const std::string& message)
{
    cancel_ = true;
    join_worker();
    active_ = false;
    hand_over_.set_capture_error(message);
    status_.assign(message);
    status_view_.controls();
    status_view_.repaint();
}

std::uint64_t Capture::rate_reference() const
{
    if (store_.empty())
        return 0;
    const std::uint64_t newest = store_.back().time;
    if (!active_)
        return newest;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now() - last_arrival_);
    const double ticks = static_cast<double>(elapsed.count()) / 1e9 * tick_hz_;
    return newest + (ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0);
}

bool Capture::confirm_discard()
{
    if (!dirty_)
        return true;
    Message box;
    box.caption = "Nelvar Tracelet";
    box.text = "Discard the capture without exporting all captured data?";
    box.icon = MessageIcon::question;
    box.buttons = MessageButtons::yes_no;
    box.default_no = true; // Return must not throw away the only copy
    return prompts_.message_box(box) == MessageAnswer::yes;
}

void Capture::load_finished(const FinishedCapture& facts)
{
    demo_session_ = false;
    tick_hz_ = facts.tick_hz;
    hand_over_.set_capture_error(facts.stop_reason);
    integrity_ = facts.integrity;
    dropped_ = facts.dropped;
    start_unix_ns_ = facts.start_unix_ns;
    start_known_ = true;
    directions_ = facts.directions;
    // Continue the timeline after the last frame, as a stopped capture would have left it.
    if (!store_.empty()) {
        timeline_.started = true;
        timeline_.last_raw = store_.back().raw_tick;
        timeline_.elapsed = store_.back().time;
    }
    last_arrival_ = clock_.now();
    // The trace is a file already: nothing is lost by discarding it.
    dirty_ = false;
}

} // namespace tvr
