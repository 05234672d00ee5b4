/*
 * Drives one capture into part files. Without conditions everything goes to a single Recorder;
 * with them, state_.phase moves through waiting, recording and after-stop. Device batches enter
 * through append, which cuts them at the frames where a condition changes, while marks, loss and
 * passing time act through timed. begin_event opens a Recorder and empties the ring into it;
 * end_event closes it and adds up its frames and parts. These paths share state_, start_was and
 * newest_time under one lock, which the public methods take and the private helpers do not.
 * set_start has to come before the first frame to have an effect.
 */
#include "core/recording/recording.h"

#include "core/formats/calendar.h"
#include "core/formats/local_zone.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace tvr {

namespace {

// A tick may end an event's post-trigger time only this long after it by the host's clock, so that
// frames still on their way from the device land in the event and not in the next wait.
constexpr double end_slack_seconds = 1.0;

// Rounds to the nearest tick: 0.5 s at 1,000,000 Hz gives 500,000.
std::uint64_t ticks_of(double seconds, std::uint32_t hz)
{
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // spans, before llround and the cast to unsigned.
    if (!(seconds > 0))
        return 0;
    return static_cast<std::uint64_t>(std::llround(seconds * hz));
}

// u8string gives char8_t units, which do not convert to std::string by themselves, so the bytes
// are copied over one by one.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// std::to_chars ignores the locale, so the decimal point in notes and summaries is a dot on every
// machine.
std::string fixed(double value, int decimals)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

// Keeps the last two decimal digits with a leading zero: 7 gives "07" and 123 gives "23". The
// value must not be negative, or the character arithmetic leaves the digits.
std::string two(std::int64_t value)
{
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// Local calendar fields of an instant: "20270103-221400" or "22:14:00.123".
struct LocalTime {
    CivilDate date;
    std::int64_t hour = 0, minute = 0, second = 0, milli = 0;
};

LocalTime local_time(std::int64_t unix_ns)
{
    const std::int64_t local_ns = local_from_unix_ns(unix_ns);
    constexpr std::int64_t day_ns = 86'400'000'000'000;
    std::int64_t days = local_ns / day_ns;
    std::int64_t rest = local_ns % day_ns;
    // Division truncates toward zero, so an instant before 1970 leaves a negative rest. Borrowing
    // a day repairs it: -1 ns gives days 0 and rest -1, which become day -1 at 23:59:59.999.
    if (rest < 0) {
        rest += day_ns;
        --days;
    }
    LocalTime t;
    t.date = civil_from_days(days);
    t.hour = rest / 3'600'000'000'000;
    t.minute = rest / 60'000'000'000 % 60;
    t.second = rest / 1'000'000'000 % 60;
    t.milli = rest / 1'000'000 % 1000;
    return t;
}

} // namespace

// While waiting, the text names the event to come (events + 1); while recording, it names the open
// one. The empty string after the switch covers a phase value outside the enum.
std::string state_text(const RecordingState& state)
{
    const std::string next = std::to_string(state.events + 1);
    const std::string event = std::to_string(state.event);
    switch (state.phase) {
    case RecordingState::Continuous:
        return "recording";
    case RecordingState::Waiting:
        return "waiting for event " + next;
    case RecordingState::Recording:
        return "recording event " + event;
    case RecordingState::After:
        return "recording event " + event + " after its stop";
    case RecordingState::Done:
        return state.events == 1 ? "done: 1 event" : "done: " + std::to_string(state.events) + " events";
    }
    return {};
}

// Puts the event number and local time between stem and extension: run.asc, event 3, gives
// run_event0003_20270103-221400.asc. The number is padded to four digits and simply grows longer
// past 9999.
std::filesystem::path Recording::event_path(const std::filesystem::path& path, std::uint32_t number,
                                            std::int64_t unix_ns)
{
    const LocalTime t = local_time(unix_ns);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(number));
    std::string name = "_event" + std::string(digits) + "_" + std::to_string(t.date.year) +
                       two(t.date.month) + two(t.date.day) + "-" + two(t.hour) + two(t.minute) +
                       two(t.second);
    std::filesystem::path out = path;
    out.replace_filename(path.stem().u8string() + std::u8string(name.begin(), name.end()) +
                         path.extension().u8string());
    return out;
}

// Members are initialised in the order the class declares them, not the order written here:
// format_ reads base_path, and plain and files read plan, so those two must stay declared first.
Recording::Recording(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
                     std::uint32_t frame_limit, OutputOpener open, RecordingPlan plan_in,
                     WallClock wall_clock)
    : base_path(std::move(path)), format_(recording_format(base_path)), tick_rate(tick_rate),
      split_bytes(split_bytes), frame_limit(frame_limit), open_file(std::move(open)),
      plan(std::move(plan_in)), clock(std::move(wall_clock)), plain(!plan.trigger.triggered()),
      files(plan.keep)
{
    if (tick_rate == 0)
        throw std::runtime_error("Invalid recorder settings");
    if (!open_file)
        open_file = create_part_file;
    const std::uint64_t split_ticks = ticks_of(plan.split_seconds, tick_rate);
    // The Recorder checks the split size and frame limit itself and creates its first part here.
    // With no file ring to feed, fast lets append, count, parts and close skip this class's lock
    // and rely on the Recorder's own.
    if (plain) {
        recorder = std::make_unique<Recorder>(base_path, tick_rate, split_bytes, frame_limit, open_file);
        event_base = base_path;
        recorder->set_split_time(split_ticks);
        fast = !plan.keep.any();
        return;
    }
    // The Recorder would refuse these values as well, but with a start condition it is first built
    // when an event begins, so they are checked up front.
    if (split_bytes < 1024 || frame_limit == 0)
        throw std::runtime_error("Invalid recorder settings");
    // Parts are made only when an event begins, maybe hours from now: a folder that is not there is
    // refused now rather than then.
    const std::filesystem::path folder = base_path.parent_path().empty() ? "." : base_path.parent_path();
    // With the error_code overload a failed query counts as "not a directory" and ends in the
    // message below instead of a filesystem_error.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw std::runtime_error("The recording folder " + utf8(folder) + " does not exist");
    // The recording works on its own clone. Its clock starts with a start time and offset of 0,
    // which set_start replaces once the real ones are known. The ring is made only here, because
    // without a start condition there is no waiting phase to fill it.
    if (plan.trigger.start) {
        start_condition = plan.trigger.start->clone();
        start_condition->set_clock(tick_rate, 0, 0);
        start_condition->arm(0);
        ring.emplace(ticks_of(plan.trigger.pre_seconds, tick_rate), plan.trigger.ring_frames,
                     plan.trigger.ring_bytes);
    }
    if (plan.trigger.stop) {
        stop_condition = plan.trigger.stop->clone();
        stop_condition->set_clock(tick_rate, 0, 0);
    }
    // Without a start condition, event 1 opens at tick 0 inside the constructor, so a failure to
    // create its first part throws from here.
    state_.phase = RecordingState::Waiting;
    if (!start_condition)
        begin_event(0);
}

Recording::~Recording()
{
    // A destructor must not let an exception out, or the program terminates; close can throw when
    // the last write fails.
    try {
        close();
    } catch (...) {
        // The failure was reported where it happened; nobody is left to tell.
    }
}

std::int64_t Recording::wall_now() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives seconds since tick 0, plus the local time of day once the start is known: tick 12,500,000
// at 1,000,000 Hz gives "12.500 s", followed for example by "(22:14:12.500)".
std::string Recording::clock_text(std::uint64_t time) const
{
    std::string text = fixed(static_cast<double>(time) / tick_rate, 3) + " s";
    if (start_known) {
        const auto ns =
            start_unix_ns + static_cast<std::int64_t>(static_cast<double>(time) * 1e9 / tick_rate);
        const LocalTime t = local_time(ns);
        char milli[8];
        std::snprintf(milli, sizeof milli, "%03d", static_cast<int>(t.milli));
        text += " (" + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second) + "." + milli + ")";
    }
    return text;
}

void Recording::set_start(std::int64_t start)
{
    std::lock_guard guard(lock);
    // any_frame is set only in recordings with conditions. In a plain one it stays false and the
    // Recorder itself decides whether the start still comes in time.
    if (any_frame)
        return;
    start_unix_ns = start;
    start_known = true;
    utc_offset = static_cast<std::int32_t>(local_zone_offset_s(start / 1'000'000'000));
    if (start_condition)
        start_condition->set_clock(tick_rate, start, utc_offset);
    if (stop_condition)
        stop_condition->set_clock(tick_rate, start, utc_offset);
    if (recorder)
        recorder->set_start(start);
}

void Recording::begin_event(std::uint64_t time)
{
    const std::uint32_t number = state_.events + 1;
    const std::uint64_t pre = ticks_of(plan.trigger.pre_seconds, tick_rate);
    trigger_time = time;
    window_start = start_condition && time > pre ? time - pre : 0;
    const bool own_files = plan.trigger.files == EventFiles::Files;
    const std::int64_t trigger_ns =
        start_known ? start_unix_ns + static_cast<std::int64_t>(static_cast<double>(time) * 1e9 / tick_rate)
                    : wall_now();
    event_base = own_files ? event_path(base_path, number, trigger_ns) : base_path;
    // In Parts mode the numbering runs on across events: if event 1 ended with part 3, event 2
    // begins at part 4 and seen_parts starts at 3. In Files mode each event has its own name and
    // counts from 1.
    const std::uint32_t first = own_files ? 1 : done_parts + 1;
    // Created before state_ changes, so when the file cannot be opened the phase and event number
    // stay as they were.
    recorder = std::make_unique<Recorder>(event_base, tick_rate, split_bytes, frame_limit, open_file, first);
    seen_parts = first - 1;
    state_.events = number;
    state_.event = number;
    state_.phase = RecordingState::Recording;
    event_frames = 0;
    recorder->set_split_time(ticks_of(plan.split_seconds, tick_rate));
    // Has to come before the note below: a part takes the start only while it holds nothing beyond
    // its header and capture line.
    if (start_known)
        recorder->set_start(start_unix_ns);
    // A new Recorder knows nothing of the capture line given to earlier ones, or received while
    // none was open, so the latest values are repeated.
    if (have_capture)
        recorder->integrity(capture_integrity, capture_dropped);

    std::string line = "Event " + std::to_string(number) + " triggered at " + clock_text(time);
    line += start_condition ? " by \"" + plan.trigger.start_text + "\"" : " by the start of the recording";
    if (ring) {
        // Trimmed before counting, so that the line reports the frames that really get written.
        // With the oldest kept frame at 8,000,000 and the trigger at 10,000,000, a rate of
        // 1,000,000 Hz gives "2.000 s before". The std::min keeps the unsigned subtraction from
        // wrapping if that frame is later than the trigger.
        ring->drop_before_window(time);
        const bool cut = ring->bound_drops() != 0;
        if (!ring->empty()) {
            const std::uint64_t from = ring->at(0).time;
            line += "; kept " + std::to_string(ring->size()) + " frames from " +
                    fixed(static_cast<double>(time - std::min(time, from)) / tick_rate, 3) + " s before";
            if (cut)
                line += " (the pre-trigger memory was full)";
        }
        // The trigger line goes first, then the kept frames and marks. The frame that fired the
        // trigger is not in the ring; append writes it after this method returns.
        recorder->note(line);
        ring->drain([&](const Frame& frame) { write(frame); },
                    [&](const MarkerEvent& event) { recorder->marker(event); });
    } else {
        recorder->note(line);
    }
    // The stop condition has already taken frames while waiting; arming it at the trigger time
    // ties its answer to this event.
    if (stop_condition)
        stop_condition->arm(time);
}

void Recording::write(const Frame& frame)
{
    recorder->append(frame);
    ++event_frames;
    if (plan.keep.any())
        watch_parts();
}

// Parts below the Recorder's current number are closed and can go to the file ring. With
// seen_parts 2 and current part 5, parts 3 and 4 are handed over and seen_parts becomes 4. The
// open part is held back until end_event or close.
void Recording::watch_parts()
{
    const std::uint32_t open = recorder->parts();
    if (open <= seen_parts + 1)
        return;
    const std::int64_t now = wall_now();
    for (std::uint32_t n = seen_parts + 1; n < open; ++n)
        files.closed(Recorder::part_path(event_base, n), now);
    seen_parts = open - 1;
    prune();
}

void Recording::prune()
{
    if (!plan.keep.any())
        return;
    // The open part is not yet known to the file ring, so its size is passed in to count towards
    // the total.
    for (auto& path : files.prune(recorder ? recorder->part_size() : 0, wall_now()))
        removed.push_back(std::move(path));
}

// The summary must be written before the close, and the frame and part counts are read after it,
// when the buffered lines are out. If writing or closing throws, neither the totals nor the phase
// change.
void Recording::end_event(const std::string& ended_by)
{
    std::string line = "Event " + std::to_string(state_.event) + " summary: trigger at " +
                       clock_text(trigger_time) + ", " + std::to_string(event_frames) + " frames, ended by " +
                       ended_by;
    recorder->note(line);
    recorder->close();
    done_frames += recorder->count();
    const std::uint32_t made = recorder->parts();
    // In Parts mode parts() already includes the earlier events' numbers, so it replaces the
    // total; in Files mode it starts over per event and is added.
    done_parts = plan.trigger.files == EventFiles::Files ? done_parts + made : made;
    if (plan.keep.any()) {
        const std::int64_t now = wall_now();
        for (std::uint32_t n = seen_parts + 1; n <= made; ++n)
            files.closed(Recorder::part_path(event_base, n), now);
    }
    // Reset before pruning: the last part has just been handed to the file ring, and with no open
    // recorder prune passes 0 for the open part.
    recorder.reset();
    prune();
    summaries.push_back(std::move(line));
    // Without a start condition nothing can begin a second event, so the recording is done and
    // append drops later frames.
    state_.phase = start_condition ? RecordingState::Waiting : RecordingState::Done;
}

std::string Recording::stop_text() const
{
    return stop_condition ? "\"" + plan.trigger.stop_text + "\"" : std::string("the recording's stop");
}

void Recording::stopped_at(std::uint64_t time)
{
    state_.phase = RecordingState::After;
    stop_time = time;
    // post_end still belongs to the event: a stop at 10,000,000 with 5 s at 1,000,000 Hz gives
    // 15,000,000, so a frame at 15,000,000 is written and one at 15,000,001 ends the event.
    post_end = time + ticks_of(plan.trigger.post_seconds, tick_rate);
}

void Recording::ended_after_stop(std::uint64_t time)
{
    end_event("\"" + plan.trigger.stop_text + "\" at " + clock_text(stop_time) + ", " +
              fixed(plan.trigger.post_seconds, 1) + " s after it");
    // Armed again only once the event is closed, with the time of the input that ended it, so that
    // the next wait starts there.
    if (start_condition)
        start_condition->arm(time);
}

void Recording::check_open() const
{
    if (closed)
        throw std::runtime_error("Recording is closed");
}

void Recording::append(const Frame& frame)
{
    append(std::span<const Frame>(&frame, 1));
}

void Recording::append(std::span<const Frame> frames)
{
    // Needs no lock here: fast is set in the constructor alone, and a plain recording keeps the
    // same Recorder for its whole life.
    if (fast) {
        for (const Frame& frame : frames)
            recorder->append(frame);
        return;
    }
    std::lock_guard guard(lock);
    check_open();
    if (plain) {
        for (const Frame& frame : frames) {
            recorder->append(frame);
            watch_parts();
        }
        return;
    }
    if (frames.empty())
        return;
    // Frames come in time order: the last is the newest.
    if (!any_frame || frames.back().time > newest_time)
        newest_time = frames.back().time;
    any_frame = true;
    frames_since_tick = true;
    // Each condition takes the frames in order, up to where its answer matters; both see every frame,
    // so that their signal values are current whenever they are asked.
    std::size_t pos = 0;
    const std::size_t n = frames.size();
    auto feed_stop = [&](std::size_t from, std::size_t to) {
        if (stop_condition && to > from)
            stop_condition->take(frames.subspan(from, to - from));
    };
    // The first frame from `from` on at which the start condition becomes true, or `to`; the start
    // condition has then taken the frames up to it.
    auto start_rise = [&](std::size_t from, std::size_t to) {
        if (!start_condition)
            return to;
        std::size_t at = from;
        while (at < to) {
            // An event needs the condition to become true, not merely be true, so a condition that
            // still holds must first be seen false. Take five frames with the condition held
            // before them, false at index 1 and true at 3: at moves to 2, and the search from
            // there returns 3. If it never turns false, at passes `to` and there is no rise.
            if (start_was) {
                at += start_condition->until(frames.subspan(at, to - at), false) + 1;
                if (at > to)
                    return to;
                start_was = false;
                continue;
            }
            const std::size_t rise = at + start_condition->until(frames.subspan(at, to - at), true);
            if (rise < to)
                start_was = true;
            return rise;
        }
        return to;
    };
    while (pos < n) {
        switch (state_.phase) {
        case RecordingState::Waiting: {
            const std::size_t rise = start_rise(pos, n);
            // Includes the triggering frame, and runs before begin_event arms the stop condition,
            // so its signal values are current by then.
            feed_stop(pos, std::min(rise + 1, n));
            // Frames before the rise go to the ring and the rising frame goes straight to the
            // event, so none is written twice. Without a rise the whole rest of the batch is kept
            // in the ring.
            for (std::size_t i = pos; i < rise; ++i)
                ring->push(frames[i]);
            if (rise == n)
                return;
            begin_event(frames[rise].time);
            write(frames[rise]);
            pos = rise + 1;
            break;
        }
        case RecordingState::Recording: {
            std::size_t end = n;
            // Until returns an offset from pos, or the length of the rest when nothing stops. With
            // pos 2, n 10 and the stop at index 6 it returns 4; end is 6, taken is 7, and frames 2
            // to 6 are written, the stopping frame included.
            if (stop_condition)
                end = pos + stop_condition->until(frames.subspan(pos), true);
            const std::size_t taken = std::min(end + 1, n);
            // The start condition takes exactly the frames written here. Its last answer is
            // remembered, so a condition that still holds at the stop does not count as a new
            // start afterwards.
            if (start_condition)
                start_was = start_condition->take(frames.subspan(pos, taken - pos));
            for (std::size_t i = pos; i < taken; ++i)
                write(frames[i]);
            if (end < n)
                stopped_at(frames[end].time);
            pos = taken;
            break;
        }
        case RecordingState::After: {
            std::size_t inside = pos;
            while (inside < n && frames[inside].time <= post_end)
                ++inside;
            // Looks for a rise only up to post_end. Frames beyond it must stay untaken, because
            // the Waiting case feeds them to both conditions later.
            const std::size_t rise = start_rise(pos, inside);
            const std::size_t taken = std::min(rise + 1, inside);
            feed_stop(pos, taken);
            for (std::size_t i = pos; i < taken; ++i)
                write(frames[i]);
            pos = taken;
            if (rise < inside) {
                state_.phase = RecordingState::Recording; // the event goes on
                // This phase is reached only through a stop condition, so the pointer is set.
                // Arming it again makes it look for a new stop from the renewed start.
                stop_condition->arm(frames[rise].time);
            } else if (inside < n) {
                // pos stays on this frame: the loop looks at it again in the new phase, where it
                // may go into the ring or begin the next event.
                ended_after_stop(frames[inside].time);
            }
            break;
        }
        default: // done: the conditions have nothing more to decide
            return;
        }
    }
}

// Acts on the same rising edge as append, so start_was is updated in every phase. A start during
// an open event changes nothing, and the end of the post-trigger time is left to append and tick.
void Recording::timed(std::uint64_t time, bool start_hit, bool stop_hit)
{
    const bool rising = start_hit && !start_was;
    start_was = start_hit;
    switch (state_.phase) {
    case RecordingState::Waiting:
        if (rising)
            begin_event(time);
        break;
    case RecordingState::Recording:
        if (stop_hit)
            stopped_at(time);
        break;
    case RecordingState::After:
        if (rising) {
            state_.phase = RecordingState::Recording;
            stop_condition->arm(time);
        }
        break;
    default:
        break;
    }
}

void Recording::marker(const MarkerEvent& event)
{
    std::lock_guard guard(lock);
    check_open();
    if (plain) {
        recorder->marker(event);
        return;
    }
    const bool start_hit = start_condition && start_condition->mark(event.number, event.time);
    const bool stop_hit = stop_condition && stop_condition->mark(event.number, event.time);
    // A mark can carry an earlier time than frames already taken; the later of the two keeps a
    // trigger or stop from falling behind them.
    const std::uint64_t time = std::max(event.time, newest_time);
    // A mark that starts nothing waits in the ring at its place among the frames. One that does
    // start an event is written below, after begin_event has emptied the ring.
    if (state_.phase == RecordingState::Waiting && !(start_hit && !start_was)) {
        start_was = start_hit;
        if (ring)
            ring->push_marker(event);
        return;
    }
    timed(time, start_hit, stop_hit);
    if (recorder)
        recorder->marker(event);
}

void Recording::note(const std::string& text)
{
    std::lock_guard guard(lock);
    check_open();
    // While no event is open, the text is dropped rather than kept for the next one.
    if (recorder)
        recorder->note(text);
}

void Recording::integrity(bool integrity, std::uint32_t dropped)
{
    std::lock_guard guard(lock);
    check_open();
    // Compared before capture_dropped is overwritten. Going from 3 to 5 is a loss; 5 again, or a
    // fall back to 0, is not. The new values are stored before timed runs, so an event begun by
    // this loss opens with them.
    const bool loss = dropped > capture_dropped;
    have_capture = true;
    capture_integrity = integrity;
    capture_dropped = dropped;
    if (recorder)
        recorder->integrity(integrity, dropped);
    if (plain || !loss)
        return;
    const bool start_hit = start_condition && start_condition->loss(newest_time);
    const bool stop_hit = stop_condition && stop_condition->loss(newest_time);
    timed(newest_time, start_hit, stop_hit);
}

void Recording::stop(std::string_view reason)
{
    std::lock_guard guard(lock);
    check_open();
    if (recorder)
        recorder->stop(reason);
}

void Recording::tick(std::chrono::steady_clock::time_point now)
{
    std::lock_guard guard(lock);
    if (closed)
        return;
    if (!plain && any_frame) {
        // Capture time runs on with the host's clock from the newest frame; a frame that arrives
        // late never sets it back.
        const bool anchored = anchored_;
        // With an anchor at 10,000,000 and 0.25 s gone by at 1,000,000 Hz, this gives 10,250,000.
        // The first tick after a frame has no anchor yet and takes the newest frame's time, so it
        // asks the conditions nothing.
        const std::uint64_t followed =
            anchored
                ? anchor_time + ticks_of(std::chrono::duration<double>(now - anchor_now).count(), tick_rate)
                : newest_time;
        // The anchor moves only when frames have arrived. In a quiet stretch time is measured from
        // the same point, so rounding does not add up from tick to tick.
        if (frames_since_tick || !anchored) {
            anchor_now = now;
            anchor_time = std::max(newest_time, followed);
            frames_since_tick = false;
            anchored_ = true;
        }
        const std::uint64_t time = std::max(followed, newest_time);
        // Conditions have already taken everything up to the newest frame, so they are asked only
        // about time beyond it.
        if (time > newest_time) {
            const bool start_hit = start_condition && start_condition->at(time);
            const bool stop_hit = stop_condition && stop_condition->at(time);
            timed(time, start_hit, stop_hit);
            // With post_end at 15,000,000 and a rate of 1,000,000 Hz, a tick ends the event only
            // past 16,000,000; a frame later than post_end ends it at once in append.
            if (state_.phase == RecordingState::After &&
                time > post_end + ticks_of(end_slack_seconds, tick_rate))
                ended_after_stop(time);
        }
    }
    if (recorder)
        recorder->tick(now);
    // Parts also age out while none is being closed, so the file ring is checked here too, at most
    // once a second.
    if (plan.keep.any() && now - last_prune >= std::chrono::seconds(1)) {
        last_prune = now;
        prune();
    }
}

std::uint64_t Recording::count() const
{
    if (fast)
        return recorder->count();
    std::lock_guard guard(lock);
    return done_frames + (recorder ? recorder->count() : 0);
}

std::uint32_t Recording::parts() const
{
    if (fast)
        return recorder->parts();
    std::lock_guard guard(lock);
    // In Parts mode the open recorder's number already covers the earlier events; adding
    // done_parts would count those twice.
    if (plain || plan.trigger.files == EventFiles::Parts)
        return recorder ? recorder->parts() : done_parts;
    return done_parts + (recorder ? recorder->parts() : 0);
}

void Recording::close()
{
    if (fast) {
        recorder->close();
        return;
    }
    std::lock_guard guard(lock);
    if (closed)
        return;
    if (plain) {
        recorder->close();
        if (plan.keep.any()) {
            const std::uint32_t made = recorder->parts();
            const std::int64_t now = wall_now();
            // Hands over the parts not yet seen, including the last one, which watch_parts had
            // held back as still open.
            for (std::uint32_t n = seen_parts + 1; n <= made; ++n)
                files.closed(Recorder::part_path(base_path, n), now);
            seen_parts = made;
        }
    } else if (recorder) {
        end_event(state_.phase == RecordingState::After
                      ? stop_text() + " at " + clock_text(stop_time) + " and the end of the capture"
                      : std::string("the end of the capture"));
    }
    // Set only after the recorder has closed, so a close that threw can be called again.
    closed = true;
    prune();
}

RecordingState Recording::state() const
{
    std::lock_guard guard(lock);
    return state_;
}

std::vector<std::string> Recording::take_summaries()
{
    std::lock_guard guard(lock);
    // Leaves an empty list behind, so each summary is handed out once.
    return std::exchange(summaries, {});
}

std::vector<std::filesystem::path> Recording::take_removed()
{
    std::lock_guard guard(lock);
    return std::exchange(removed, {});
}

} // namespace tvr
