// The file operations of an export, one implementation per platform (output_file_posix.cpp,
// output_file_win.cpp). Tests supply their own to inject failures.
//
// An export never damages the file it replaces: the bytes go to a new temporary file in the target's
// directory, which replaces the target only once everything was written and flushed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

namespace tvr {

class OutputFile {
public:
    // Removes the temporary file unless commit() succeeded; the target stays as it was. Never throws.
    virtual ~OutputFile() = default;

    // Writes all `size` bytes, retrying partial and interrupted writes. False when that failed.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Flushes the written bytes to stable storage. False when that failed.
    virtual bool flush() = 0;
    // Puts the written file in place of the target. False when that failed (the target is unchanged).
    virtual bool commit() = 0;
};

// Prepares an export to `target`. Throws std::runtime_error "Cannot open file (...)" with the
// platform's error description when the file cannot be created.
using OutputFileOpener = std::function<std::unique_ptr<OutputFile>(const std::filesystem::path& target)>;

std::unique_ptr<OutputFile> open_output_file(const std::filesystem::path& target);

} // namespace tvr
