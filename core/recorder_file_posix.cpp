#include "core/recorder_file.h"

#include <cerrno>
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
        }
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
    int fd = -1;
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
