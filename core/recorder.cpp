#include "core/recorder.h"

#include "core/asc.h"

#include <charconv>
#include <stdexcept>

namespace tvr {

namespace {

// The buffer goes to the operating system when it holds more than this many bytes ...
constexpr std::size_t write_out_bytes = 65535;
// ... or when this many lines were queued since the last time, whichever comes first.
constexpr std::uint32_t write_out_lines = 256;

[[noreturn]] void fail_earlier_write()
{
    throw std::runtime_error("Recording file has an earlier write failure");
}

} // namespace

struct Recorder::PartFile {
    std::unique_ptr<RecordingFile> handle;
    std::string buffer;  // complete lines not yet handed to the operating system
    bool failed = false; // set by the first failed write or flush, never cleared
};

Recorder::Recorder(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
                   std::uint32_t frame_limit, RecordingFileOpener open)
    : base_path(std::move(path)), split_bytes(split_bytes), tick_rate(tick_rate),
      part_frame_limit(frame_limit), open_file(std::move(open))
{
    if (tick_rate == 0 || split_bytes < 1024 || frame_limit == 0)
        throw std::runtime_error("Invalid recorder settings");
    if (!open_file)
        open_file = create_recording_file;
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
    std::string counter = std::to_string(number);
    if (counter.size() < 4)
        counter.insert(0, 4 - counter.size(), '0');
    std::filesystem::path name = path.stem();
    name += "_" + counter + ".asc";
    return path.parent_path() / name;
}

void Recorder::append(const Frame& frame)
{
    std::lock_guard guard(lock);
    line.clear();
    append_asc(line, frame, tick_rate);
    write(line, true);
    ++total_frames;
}

void Recorder::marker(const MarkerEvent& event)
{
    std::lock_guard guard(lock);
    write(asc_marker(event, tick_rate), false);
}

void Recorder::note(const std::string& text)
{
    std::lock_guard guard(lock);
    write(asc_note_line(text), false);
}

void Recorder::integrity(bool integrity, std::uint32_t dropped)
{
    std::lock_guard guard(lock);
    std::string next = asc_capture_line(integrity, dropped);
    if (next == capture_line)
        return;
    // Stored before writing, so a failed write is not retried with the same values.
    capture_line = std::move(next);
    write(capture_line, false);
}

std::uint64_t Recorder::count() const
{
    std::lock_guard guard(lock);
    return total_frames;
}

void Recorder::close()
{
    std::lock_guard guard(lock);
    if (part)
        end_part();
}

void Recorder::end_part()
{
    if (part->failed)
        fail_earlier_write();
    write_out();
    try {
        part->handle->flush();
    } catch (...) {
        part->failed = true;
        throw;
    }
    part->handle->close();
    part.reset();
}

void Recorder::rotate()
{
    if (part)
        end_part();
    ++part_number;
    auto next = std::make_unique<PartFile>();
    next->handle = open_file(part_path(base_path, part_number));
    if (!next->handle)
        throw std::runtime_error("Cannot create recording part; choose a new recording filename");
    next->buffer.reserve(write_out_bytes + 1024);
    part = std::move(next);
    part->buffer.append(asc_recording_header).append(capture_line);
    if (part->buffer.size() > write_out_bytes)
        write_out();
    part_bytes = asc_recording_header.size() + capture_line.size();
    part_frames = 0;
}

void Recorder::write(std::string_view text, bool frame)
{
    if (!part)
        throw std::runtime_error("Recording is closed");
    // A frame line that would carry the part past its size, or beyond its frame limit, opens the next
    // part; it then goes there untested, so every part holds at least one frame.
    if (frame && (part_bytes + text.size() > split_bytes || part_frames >= part_frame_limit))
        rotate();
    if (part->failed)
        fail_earlier_write();
    part->buffer.append(text);
    if (part->buffer.size() > write_out_bytes)
        write_out();
    part_bytes += text.size();
    if (frame)
        ++part_frames;
    if (++pending_writes >= write_out_lines) {
        if (part->failed)
            fail_earlier_write();
        write_out();
        pending_writes = 0;
    }
}

void Recorder::write_out()
{
    if (part->buffer.empty())
        return;
    try {
        part->handle->write_all(part->buffer.data(), part->buffer.size());
    } catch (...) {
        part->failed = true;
        throw;
    }
    part->buffer.clear();
}

} // namespace tvr
