// Continuous recording of a capture to numbered part files (stem_0001.asc, stem_0002.asc, ...) in the
// format of the chosen file's extension (ASC when that format cannot record). The recorder keeps only
// part rotation and failure handling; the lines come from the format's TraceWriter.
#pragma once

#include "core/formats/file_output.h"
#include "core/formats/registry.h"
#include "core/frame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tvr {

// Every public operation is serialised by the recorder's own lock, so the capture worker may append
// frames while the window thread adds markers, notes and closes it. Failures throw std::runtime_error
// with the user-facing text; after a failed write or flush the recording refuses all further writing,
// and the part is cut back to its last complete record.
class Recorder {
public:
    // Checks the settings ("Invalid recorder settings" for rate 0, split below 1024 or frame limit 0)
    // and creates part `first_part` (1 unless a recording goes on in a later part) next to `path`,
    // named after its stem. `open` creates each part file.
    Recorder(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
             std::uint32_t frame_limit, OutputOpener open = create_part_file, std::uint32_t first_part = 1);
    ~Recorder();

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The wall-clock time of tick 0 in nanoseconds since 1970 UTC, known once the capture's first
    // frame is stamped: every part from here on carries it (in formats with a start time), so that
    // the parts line up when joined. Called before the first frame: the open part, holding its header
    // and capture line only, is begun again with it (a part that has notes keeps what it has, and the
    // next part takes the start). After the first frame it changes nothing.
    void set_start(std::int64_t start_unix_ns);
    void append(const Frame& frame);
    void marker(const MarkerEvent& event);
    void note(const std::string& text);
    // Writes a capture line when (integrity, dropped) differs from the last one written.
    void integrity(bool integrity, std::uint32_t dropped);
    // The stop line with why the capture ended early; nothing for an empty reason.
    void stop(std::string_view reason);
    // Hands the buffered lines to the system when a second will have passed since the recording
    // started, or a tick last did so, before the next tick (expected as far after `now` as `now` is
    // after the last one): with regular ticks nothing stays only in memory for more than a second.
    // Then checks that the open part is still reached by its name, failing the recording with the
    // path and the reason when it is not (deleted, its folder deleted).
    void tick(std::chrono::steady_clock::time_point now);
    // Also starts a new part at the first frame `ticks` or more after the start of the open part's
    // period: periods run back to back from the first frame recorded, so parts hold whole periods
    // and a quiet period makes no empty part. 0 turns it off.
    void set_split_time(std::uint64_t ticks);
    // Bytes of the open part once what is buffered is out; 0 when closed.
    std::uint64_t part_size() const;
    // Frames recorded; after a failed write, the frames that are on disk.
    std::uint64_t count() const;
    // Parts this recording created.
    std::uint32_t parts() const;
    // Writes out, flushes and closes the open part; a second call does nothing.
    void close();

    const TraceFormat& format() const { return format_; }

    // File name of part `number` for the chosen path (see tvr::part_path).
    static std::filesystem::path part_path(const std::filesystem::path& path, std::uint32_t number);

private:
    struct Part;

    // Opens the next part; when that fails, the open part gets a stop line saying why and is closed.
    void rotate();
    // Finishes, flushes and closes the open part; a failed part stays open.
    void end_part();
    // The open part's writer, made and begun (with the capture line when there is one), its header
    // handed to the part, which then takes its name.
    void begin_part();
    void write_out();
    void check_writable() const;
    // Runs a writer call; a failure of the part's file marks the recording failed and cuts the part
    // back to its last complete record, a refusal of the format leaves everything as it was.
    template <typename Call> void guarded(Call&& call);
    // A marker, note or stop line, written by `write` (called with the part's writer).
    template <typename Write> void event_line(Write&& write);
    // Counts a written line; enough of them are written out at once.
    void line_written();

    mutable std::mutex lock;
    std::filesystem::path base_path;
    const TraceFormat& format_;
    std::unique_ptr<Part> part;
    std::uint64_t split_bytes = 0;
    std::uint64_t total_frames = 0;
    std::uint64_t closed_frames = 0; // frames in parts already closed
    bool has_capture = false;
    bool capture_integrity = false;
    std::uint32_t capture_dropped = 0;
    std::uint32_t part_number = 0;
    std::uint32_t tick_rate = 0;
    std::int64_t start_unix_ns = 0;
    std::uint32_t pending_writes = 0;
    std::uint32_t part_frames = 0;
    bool part_begun_only = false; // the open part holds its header and capture line, nothing else
    std::uint32_t part_frame_limit = 0;
    std::uint64_t split_ticks = 0;
    bool period_started = false;
    std::uint64_t period_end = 0; // time of the first frame that belongs to the next part
    bool failed = false;
    std::chrono::steady_clock::time_point last_out{};
    std::chrono::steady_clock::time_point last_tick{};
    OutputOpener open_file;
};

} // namespace tvr
