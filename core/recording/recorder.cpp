#include "core/recording/recorder.h"

#include <stdexcept>

namespace tvr {

namespace {

// Lines reach the system after this many were queued since the last time (the writer hands out full
// blocks on its own as well).
constexpr std::uint32_t write_out_lines = 256;

[[noreturn]] void fail_earlier_write()
{
    throw std::runtime_error("Recording file has an earlier write failure");
}

// The part file as the writer sees it: every failure of the file itself is noted, so that it can be
// told apart from a format's refusal of a frame, which changes nothing.
class WatchedOutput final : public TraceOutput {
public:
    explicit WatchedOutput(std::unique_ptr<TraceOutput> file) : file(std::move(file)) {}

    void write(std::string_view bytes) override
    {
        watch([&] { file->write(bytes); });
    }
    std::uint64_t size() const override { return file->size(); }
    bool positioned() const override { return file->positioned(); }
    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        watch([&] { file->rewrite(offset, bytes); });
    }
    void cut(std::uint64_t size) override { file->cut(size); }
    void flush() override
    {
        watch([&] { file->flush(); });
    }
    void close() override
    {
        watch([&] { file->close(); });
    }
    void publish() override
    {
        watch([&] { file->publish(); });
    }
    void check_named() const override
    {
        const_cast<WatchedOutput*>(this)->watch([&] { file->check_named(); });
    }

    std::unique_ptr<TraceOutput> file;
    bool failed = false;

private:
    template <typename Call> void watch(Call&& call)
    {
        try {
            call();
        } catch (...) {
            failed = true;
            throw;
        }
    }
};

} // namespace

struct Recorder::Part {
    WatchedOutput output;
    std::unique_ptr<TraceWriter> writer;

    explicit Part(std::unique_ptr<TraceOutput> file) : output(std::move(file)) {}
};

Recorder::Recorder(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
                   std::uint32_t frame_limit, OutputOpener open, std::uint32_t first_part)
    : base_path(std::move(path)), format_(recording_format(base_path)), split_bytes(split_bytes),
      part_number(first_part - 1), tick_rate(tick_rate), part_frame_limit(frame_limit),
      open_file(std::move(open))
{
    if (tick_rate == 0 || split_bytes < 1024 || frame_limit == 0 || first_part == 0)
        throw std::runtime_error("Invalid recorder settings");
    if (!open_file)
        open_file = create_part_file;
    last_out = last_tick = std::chrono::steady_clock::now();
    rotate();
}

Recorder::~Recorder()
{
    try {
        close();
    } catch (...) {
        // A failed part is released below without a flush; there is nobody left to tell.
    }
    part.reset();
}

std::filesystem::path Recorder::part_path(const std::filesystem::path& path, std::uint32_t number)
{
    return tvr::part_path(path, number);
}

template <typename Call> void Recorder::guarded(Call&& call)
{
    try {
        call();
    } catch (...) {
        if (part && part->output.failed) {
            failed = true;
            // A torn last line would read as a frame with wrong bytes: cut back to the last whole one.
            try {
                part->output.cut(part->writer->written_bytes());
            } catch (...) {
                // An output that cannot be cut keeps the torn end; the failure is reported either way.
            }
        }
        throw;
    }
}

void Recorder::check_writable() const
{
    if (!part)
        throw std::runtime_error("Recording is closed");
    if (failed)
        fail_earlier_write();
}

void Recorder::set_start(std::int64_t start)
{
    std::lock_guard guard(lock);
    check_writable();
    if (total_frames != 0 || start == start_unix_ns)
        return;
    start_unix_ns = start;
    // Written again with the start, unless that would lose something. An output that cannot be cut
    // back keeps what it has as well; the next part takes the start.
    if (!part_begun_only || (part->output.size() != 0 && !part->output.positioned()))
        return;
    if (part->output.size() != 0) {
        try {
            part->output.cut(0);
        } catch (...) {
            failed = true; // what the part holds is not known any more
            throw;
        }
    }
    begin_part();
}

void Recorder::append(const Frame& frame)
{
    std::lock_guard guard(lock);
    check_writable();
    const std::uint64_t size = part->writer->frame_size(frame); // an invalid frame throws here
    // A frame that would carry the part past its size, or beyond its frame limit or period, opens the
    // next part; it then goes there untested, so every part holds at least one frame.
    bool period_over = false;
    if (split_ticks != 0) {
        if (!period_started) {
            period_started = true;
            period_end = frame.time + split_ticks;
        } else if (frame.time >= period_end) {
            period_over = part_frames != 0;
            period_end += (frame.time - period_end) / split_ticks * split_ticks + split_ticks;
        }
    }
    if (part->writer->size() + size > split_bytes || part_frames >= part_frame_limit || period_over) {
        rotate();
        guarded([&] { part->writer->frame(frame); });
    } else {
        guarded([&] { part->writer->frame(frame); });
    }
    ++part_frames;
    ++total_frames;
    line_written();
}

template <typename Write> void Recorder::event_line(Write&& write)
{
    std::lock_guard guard(lock);
    check_writable();
    part_begun_only = false;
    guarded([&] { write(*part->writer); });
    line_written();
}

void Recorder::line_written()
{
    if (++pending_writes >= write_out_lines)
        write_out();
}

void Recorder::marker(const MarkerEvent& event)
{
    event_line([&](TraceWriter& writer) { writer.marker(event); });
}

void Recorder::note(const std::string& text)
{
    event_line([&](TraceWriter& writer) { writer.note(text); });
}

void Recorder::stop(std::string_view reason)
{
    event_line([&](TraceWriter& writer) { writer.stop(reason); });
}

void Recorder::integrity(bool integrity, std::uint32_t dropped)
{
    std::lock_guard guard(lock);
    check_writable();
    if (has_capture && capture_integrity == integrity && capture_dropped == dropped)
        return;
    // Stored before writing, so a failed write is not retried with the same values.
    has_capture = true;
    capture_integrity = integrity;
    capture_dropped = dropped;
    guarded([&] { part->writer->capture(integrity, dropped); });
    line_written();
}

void Recorder::tick(std::chrono::steady_clock::time_point now)
{
    std::lock_guard guard(lock);
    if (!part || failed)
        return; // the failure was reported where it happened
    // Written out at the last tick before a second has passed, judged by the time since the tick
    // before: with ticks every 200 ms the lines wait at most 0.8 s, never more than a second.
    const auto gap = now > last_tick ? now - last_tick : std::chrono::steady_clock::duration{};
    last_tick = now;
    if (now - last_out + gap < std::chrono::seconds(1))
        return;
    last_out = now;
    write_out();
    // A part deleted, or in a folder deleted, would take the rest of the recording with it unseen.
    guarded([&] { part->output.check_named(); });
}

void Recorder::set_split_time(std::uint64_t ticks)
{
    std::lock_guard guard(lock);
    split_ticks = ticks;
    period_started = false;
}

std::uint64_t Recorder::part_size() const
{
    std::lock_guard guard(lock);
    return part ? part->writer->size() : 0;
}

std::uint64_t Recorder::count() const
{
    std::lock_guard guard(lock);
    if (failed && part)
        return closed_frames + part->writer->written_frames();
    return failed ? closed_frames : total_frames;
}

std::uint32_t Recorder::parts() const
{
    std::lock_guard guard(lock);
    return part_number;
}

void Recorder::close()
{
    std::lock_guard guard(lock);
    if (!part)
        return;
    if (failed)
        fail_earlier_write();
    end_part();
}

void Recorder::write_out()
{
    pending_writes = 0;
    guarded([&] { part->writer->flush(); });
}

void Recorder::end_part()
{
    guarded([&] {
        part->writer->finish();
        part->output.flush();
    });
    closed_frames += part->writer->written_frames();
    part->output.close();
    part.reset();
}

void Recorder::rotate()
{
    std::unique_ptr<TraceOutput> next;
    if (part) {
        // The data of the open part is safe before the next part is made, so that a failed flush
        // leaves no empty next part behind.
        guarded([&] {
            part->writer->flush();
            part->output.flush();
        });
        try {
            next = open_file(part_path(base_path, part_number + 1));
            if (!next)
                throw std::runtime_error(std::string(part_create_failed));
        } catch (const std::exception& e) {
            // The last part says why the recording ended there.
            try {
                part->writer->stop(e.what());
                end_part();
            } catch (...) {
                // The part change's failure is the one to report.
                closed_frames += part->writer->written_frames();
                part.reset();
            }
            throw;
        }
        const std::uint64_t before = part->output.size();
        guarded([&] {
            part->writer->finish();
            if (part->output.size() != before)
                part->output.flush(); // trailing records of the format
        });
        closed_frames += part->writer->written_frames();
        part->output.close();
        part.reset();
    } else {
        next = open_file(part_path(base_path, part_number + 1));
        if (!next)
            throw std::runtime_error(std::string(part_create_failed));
    }
    ++part_number;
    part = std::make_unique<Part>(std::move(next));
    part_frames = 0;
    begin_part();
}

void Recorder::begin_part()
{
    part->writer = format_.make_writer(part->output, {tick_rate, TraceRole::Recording, start_unix_ns});
    guarded([&] {
        part->writer->begin();
        if (has_capture)
            part->writer->capture(capture_integrity, capture_dropped);
        // The part takes its name with its header in it: a stop at a part change, or a full disk at
        // the start, leaves no empty part behind.
        part->writer->flush();
        part->output.publish();
    });
    part_begun_only = true;
}

} // namespace tvr
