// Trace outputs on Windows.
#include "core/formats/file_output.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace tvr {

namespace {

// UTF-16 units of the target's name used in the temporary file's name.
constexpr std::size_t temporary_name_units = 64;

[[noreturn]] void open_failed(DWORD error)
{
    throw std::runtime_error("Cannot open file (Windows error " + std::to_string(error) + ")");
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class WindowsFileOutput final : public TraceOutput {
public:
    // `path` is named in every failure, with the system's error number.
    WindowsFileOutput(HANDLE handle, std::string_view write_failed, std::string_view flush_failed,
                      std::filesystem::path path)
        : handle_(handle), write_failed_(write_failed), flush_failed_(flush_failed), path_(std::move(path))
    {
    }

    void replaces(std::filesystem::path temporary, std::filesystem::path target)
    {
        temporary_ = std::move(temporary);
        target_ = std::move(target);
    }

    // A recording part written first under the hidden name `temporary`; publish() gives it `path_`.
    void part_under(std::filesystem::path temporary)
    {
        temporary_ = std::move(temporary);
        part_ = true;
    }

    void publish() override
    {
        if (!part_ || committed_)
            return;
        // A file open without shared delete access cannot be renamed, and sharing it would let others
        // delete the part while it is recorded: the handle is closed for the rename, which never goes
        // over a file that took the name meanwhile, and opened again under the new name.
        auto refuse = [this](DWORD error) {
            throw std::runtime_error(
                std::string(part_create_failed) + " (" + utf8(path_) + ": Windows error " +
                std::to_string(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error) + ")");
        };
        if (handle_ == INVALID_HANDLE_VALUE)
            refuse(ERROR_INVALID_HANDLE);
        FlushFileBuffers(handle_);
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH))
            refuse(GetLastError()); // the destructor removes the hidden file
        committed_ = true;
        handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            fail(write_failed_);
        move_to(size_);
    }

    ~WindowsFileOutput() override
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        if (!temporary_.empty() && !committed_)
            DeleteFileW(temporary_.c_str()); // a replacement or a part that never got its name
    }

    void write(std::string_view bytes) override
    {
        const char* data = bytes.data();
        std::size_t size = bytes.size();
        while (size > 0) {
            // WriteFile counts in DWORDs; larger blocks go in several calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
            DWORD written = 0;
            if (handle_ == INVALID_HANDLE_VALUE || !WriteFile(handle_, data, chunk, &written, nullptr) ||
                written == 0)
                fail(write_failed_);
            data += written;
            size -= written;
            size_ += written;
        }
    }

    std::uint64_t size() const override { return size_; }
    bool positioned() const override { return true; }

    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        if (offset > size_ || bytes.size() > size_ - offset)
            fail(write_failed_);
        move_to(offset);
        const std::uint64_t end = size_;
        size_ = offset;
        write(bytes); // counts the bytes again; the end is put back below
        size_ = end;
        move_to(end);
    }

    void cut(std::uint64_t size) override
    {
        if (size >= size_)
            return;
        move_to(size);
        if (!SetEndOfFile(handle_))
            fail(write_failed_);
        size_ = size;
    }

    void flush() override
    {
        if (handle_ == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle_))
            fail(flush_failed_);
    }

    void close() override
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            return;
        const HANDLE closing = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        // The new file's data is on disk before its name replaces the old one's.
        const bool flushed = temporary_.empty() || FlushFileBuffers(closing) != 0;
        const bool closed = CloseHandle(closing) != 0 && flushed;
        if (temporary_.empty() || part_)
            return; // a part: released either way
        if (!closed || !MoveFileExW(temporary_.c_str(), target_.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(write_failed_);
        committed_ = true;
    }

private:
    [[noreturn]] void fail(std::string_view text) const
    {
        // A released handle makes no call that could set the error.
        const DWORD error = handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError();
        throw std::runtime_error(std::string(text) + " (" + utf8(path_) + ": Windows error " +
                                 std::to_string(error) + ")");
    }

    void move_to(std::uint64_t offset)
    {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (handle_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN))
            fail(write_failed_);
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string_view write_failed_;
    std::string_view flush_failed_;
    std::uint64_t size_ = 0;
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    bool committed_ = false;
    bool part_ = false; // a recording part, under its hidden name until published
};

// The hidden name a file is written under before it takes `target`'s: ".NAME.123456789.tmp" beside it,
// with only the start of a long name (never half of a surrogate pair) so that it fits where the name
// fits.
std::filesystem::path hidden_name(const std::filesystem::path& target, std::uint64_t number)
{
    std::wstring name = target.filename().wstring();
    if (name.size() > temporary_name_units) {
        std::size_t keep = temporary_name_units;
        if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
            --keep;
        name.resize(keep);
    }
    return target.parent_path() / (L"." + name + L"." + std::to_wstring(number % 1000000000) + L".tmp");
}

} // namespace

std::unique_ptr<TraceOutput> create_part_file(const std::filesystem::path& path)
{
    auto refuse = [&path](DWORD error) {
        throw std::runtime_error(std::string(part_create_failed) + " (" + utf8(path) + ": Windows error " +
                                 std::to_string(error) + ")");
    };
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        refuse(ERROR_FILE_EXISTS); // never overwritten
    // Made under a hidden name, the part takes its own once it holds its header (publish). Other
    // programs may read it while it grows.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path hidden = hidden_name(path, random());
        HANDLE handle = CreateFileW(hidden.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            refuse(error);
        }
        try {
            auto part =
                std::make_unique<WindowsFileOutput>(handle, part_write_failed, part_flush_failed, path);
            part->part_under(hidden);
            return part;
        } catch (...) {
            CloseHandle(handle);
            DeleteFileW(hidden.c_str());
            throw;
        }
    }
    refuse(ERROR_FILE_EXISTS);
    return nullptr;
}

std::unique_ptr<TraceOutput> replace_file(const std::filesystem::path& target)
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

    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = hidden_name(target, random());
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            open_failed(error);
        }
        std::unique_ptr<WindowsFileOutput> output;
        try {
            output =
                std::make_unique<WindowsFileOutput>(handle, export_write_failed, export_flush_failed, target);
        } catch (...) {
            CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            throw;
        }
        output->replaces(temporary, target);
        return output;
    }
    open_failed(ERROR_FILE_EXISTS);
}

} // namespace tvr
