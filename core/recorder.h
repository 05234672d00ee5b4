// Continuous recording of a capture to numbered ASC part files (stem_0001.asc, stem_0002.asc, ...).
#pragma once

#include "core/frame.h"
#include "core/recorder_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tvr {

// Every public operation is serialised by the recorder's own lock, so the capture worker may append
// frames while the window thread adds markers, notes and closes it. Failures throw std::runtime_error
// with the user-facing text; after a failed write or flush the recording refuses all further writing.
class Recorder {
public:
    // Checks the settings ("Invalid recorder settings" for rate 0, split below 1024 or frame limit 0)
    // and creates part 1 next to `path`, named after its stem. `open` creates each part file.
    Recorder(std::filesystem::path path, std::uint32_t tick_rate, std::uint64_t split_bytes,
             std::uint32_t frame_limit, RecordingFileOpener open = create_recording_file);
    ~Recorder();

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void append(const Frame& frame);
    void marker(const MarkerEvent& event);
    void note(const std::string& text);
    // Writes a capture line when (integrity, dropped) differs from the last one written.
    void integrity(bool integrity, std::uint32_t dropped);
    std::uint64_t count() const;
    // Writes out, flushes and closes the open part; a second call does nothing.
    void close();

    // File name of part `number` for the chosen path: directory and stem of `path`, "_NNNN.asc".
    static std::filesystem::path part_path(const std::filesystem::path& path, std::uint32_t number);

private:
    struct PartFile;

    void rotate();
    // Writes out, flushes and closes the open part; a failed part stays open.
    void end_part();
    void write(std::string_view text, bool frame);
    void write_out();

    mutable std::mutex lock;
    std::filesystem::path base_path;
    std::unique_ptr<PartFile> part;
    std::uint64_t split_bytes = 0;
    std::uint64_t part_bytes = 0;
    std::uint64_t total_frames = 0;
    std::string capture_line;
    std::uint32_t part_number = 0;
    std::uint32_t tick_rate = 0;
    std::uint32_t pending_writes = 0;
    std::uint32_t part_frames = 0;
    std::uint32_t part_frame_limit = 0;
    RecordingFileOpener open_file;
    std::string line; // scratch for the frame line being built, reused to avoid an allocation per frame
};

} // namespace tvr
