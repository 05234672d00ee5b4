#include "core/recorder_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tvr {

namespace {

class PosixRecordingFile final : public RecordingFile {
public:
    explicit PosixRecordingFile(int fd) : fd(fd) {}
    ~PosixRecordingFile() override { close(); }

    void write_all(const char* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw std::runtime_error("Disk recording failed; capture stopped");
            data += written;
            size -= static_cast<std::size_t>(written);
            unsynced += static_cast<std::uint64_t>(written);
        }
        start_writeback();
    }

    void flush() override
    {
        int result;
        do
            result = ::fsync(fd);
        while (result != 0 && errno == EINTR);
        if (result != 0)
            throw std::runtime_error("Recording flush failed");
    }

    void close() noexcept override
    {
        // close() is not retried on EINTR: on Linux the descriptor is released either way.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    // Starts the disk writing of every further 256 KiB without waiting for it, so that the flush at the
    // end of a part finds little left to do. Durability still comes only from flush().
    void start_writeback() noexcept
    {
#ifdef __linux__
        constexpr std::uint64_t step = 1 << 18;
        if (unsynced < step)
            return;
        ::sync_file_range(fd, static_cast<off_t>(synced), static_cast<off_t>(unsynced),
                          SYNC_FILE_RANGE_WRITE);
        synced += unsynced;
        unsynced = 0;
#endif
    }

    int fd = -1;
    std::uint64_t synced = 0;   // bytes whose writeback was started
    std::uint64_t unsynced = 0; // bytes written after those
};

} // namespace

std::unique_ptr<RecordingFile> create_recording_file(const std::filesystem::path& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw std::runtime_error("Cannot create recording part; choose a new recording filename");
    try {
        return std::make_unique<PosixRecordingFile>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace tvr
