#include "core/recorder_file.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

class WindowsRecordingFile final : public RecordingFile {
public:
    explicit WindowsRecordingFile(HANDLE handle) : handle(handle) {}
    ~WindowsRecordingFile() override { close(); }

    void write_all(const char* data, std::size_t size) override
    {
        while (size > 0) {
            // WriteFile counts in DWORDs; larger blocks go in several calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
            DWORD written = 0;
            if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
                throw std::runtime_error("Disk recording failed; capture stopped");
            data += written;
            size -= written;
        }
    }

    void flush() override
    {
        if (!FlushFileBuffers(handle))
            throw std::runtime_error("Recording flush failed");
    }

    void close() noexcept override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

} // namespace

std::unique_ptr<RecordingFile> create_recording_file(const std::filesystem::path& path)
{
    // Other programs may read a part while it grows; an existing file is never replaced.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("Cannot create recording part; choose a new recording filename");
    try {
        return std::make_unique<WindowsRecordingFile>(handle);
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
}

} // namespace tvr
