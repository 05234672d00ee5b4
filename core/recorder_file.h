// The file operations the recorder needs from the operating system, one implementation per platform
// (recorder_file_posix.cpp, recorder_file_win.cpp). Tests supply their own to inject failures.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

namespace tvr {

// One recording part opened for writing. Every failure throws std::runtime_error with the user-facing
// text named below; the implementation chooses nothing else about the recorder's state.
class RecordingFile {
public:
    virtual ~RecordingFile() = default; // closes the file if still open, without flushing; never throws

    // Hands all `size` bytes to the operating system, retrying partial and interrupted writes. A failed
    // write, or one that takes no bytes, throws "Disk recording failed; capture stopped"; the bytes
    // taken before the failure stay in the file.
    virtual void write_all(const char* data, std::size_t size) = 0;

    // Flushes the file to stable storage; throws "Recording flush failed".
    virtual void flush() = 0;

    // Releases the handle. Never throws; a second call does nothing.
    virtual void close() noexcept = 0;
};

// Creates `path` for writing, failing when it exists (never overwrites), readable by others while open.
// Throws "Cannot create recording part; choose a new recording filename".
using RecordingFileOpener = std::function<std::unique_ptr<RecordingFile>(const std::filesystem::path&)>;

// The platform's implementation of RecordingFileOpener.
std::unique_ptr<RecordingFile> create_recording_file(const std::filesystem::path& path);

} // namespace tvr
