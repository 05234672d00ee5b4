// Export files on Windows: a temporary file beside the target, moved over it once complete.
#include "engine/output_file.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace tvr {

namespace {

// UTF-16 units of the target's name used in the temporary file's name.
constexpr std::size_t temporary_name_units = 64;

[[noreturn]] void open_failed(DWORD error)
{
    throw std::runtime_error("Cannot open file (Windows error " + std::to_string(error) + ")");
}

class WindowsOutputFile final : public OutputFile {
public:
    WindowsOutputFile(HANDLE handle, std::filesystem::path temporary, std::filesystem::path target)
        : handle(handle), temporary(std::move(temporary)), target(std::move(target))
    {
    }

    ~WindowsOutputFile() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (!committed)
            DeleteFileW(temporary.c_str());
    }

    bool write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
            DWORD written = 0;
            if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }

    bool flush() override { return FlushFileBuffers(handle) != 0; }

    bool commit() override
    {
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(closing))
            return false;
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return false;
        committed = true;
        return true;
    }

private:
    HANDLE handle;
    std::filesystem::path temporary;
    std::filesystem::path target;
    bool committed = false;
};

} // namespace

std::unique_ptr<OutputFile> open_output_file(const std::filesystem::path& target)
{
    // An existing target must be one that could be opened for writing right now: not read-only, not
    // a folder, not held open by a program that refuses to share it.
    const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        open_failed(error);
    }

    const std::filesystem::path directory = target.parent_path();
    // The temporary name must fit where the target's name fits: only the start of the target's name
    // goes into it, never half of a surrogate pair.
    std::wstring name = target.filename().wstring();
    if (name.size() > temporary_name_units) {
        std::size_t keep = temporary_name_units;
        if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
            --keep;
        name.resize(keep);
    }
    const std::wstring stem = L"." + name + L".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary =
            directory / (stem + std::to_wstring(random() % 1000000000) + L".tmp");
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            open_failed(error);
        }
        try {
            return std::make_unique<WindowsOutputFile>(handle, temporary, target);
        } catch (...) {
            CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            throw;
        }
    }
    open_failed(ERROR_FILE_EXISTS);
}

} // namespace tvr
