// Export files on POSIX systems: a temporary file beside the target, renamed over it once complete.
#include "engine/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tvr {

namespace {

// Bytes of the target's name used in the temporary file's name.
constexpr std::size_t temporary_name_bytes = 64;

[[noreturn]] void open_failed(int error)
{
    throw std::runtime_error("Cannot open file (" + std::generic_category().message(error) + ", error " +
                             std::to_string(error) + ")");
}

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::filesystem::path temporary, std::filesystem::path target)
        : fd(fd), temporary(std::move(temporary)), target(std::move(target))
    {
    }

    ~PosixOutputFile() override
    {
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            ::unlink(temporary.c_str());
    }

    bool write(const char* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool flush() override { return ::fsync(fd) == 0; }

    bool commit() override
    {
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            return false;
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            return false;
        committed = true;
        // Make the new directory entry durable too; the data itself was flushed already.
        std::filesystem::path directory = target.parent_path();
        const int dir =
            ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

private:
    int fd;
    std::filesystem::path temporary;
    std::filesystem::path target;
    bool committed = false;
};

} // namespace

std::unique_ptr<OutputFile> open_output_file(const std::filesystem::path& chosen)
{
    // Writing through a link replaces the file it points at, as opening it for writing would.
    std::filesystem::path target = chosen;
    std::error_code ignored;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(chosen, ignored))) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(chosen, ignored);
        if (!ignored)
            target = resolved;
    }

    // An existing target must be one that could be opened for writing; its permissions are kept.
    mode_t keep_mode = 0;
    bool existed = false;
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe >= 0) {
        struct stat info {};
        if (::fstat(probe, &info) == 0 && S_ISREG(info.st_mode)) {
            existed = true;
            keep_mode = info.st_mode & 07777;
        }
        ::close(probe);
    } else if (errno != ENOENT) {
        open_failed(errno);
    }

    const std::filesystem::path directory = target.parent_path();
    // The temporary name must fit where the target's name fits: only the start of the target's name
    // goes into it, cut at a character boundary.
    std::string name = target.filename().string();
    if (name.size() > temporary_name_bytes) {
        std::size_t keep = temporary_name_bytes;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    const std::string stem = "." + name + ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary =
            directory / (stem + std::to_string(random() % 1000000000) + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            open_failed(errno);
        }
        if (existed)
            ::fchmod(fd, keep_mode);
        return std::make_unique<PosixOutputFile>(fd, temporary, target);
    }
    open_failed(EEXIST);
}

} // namespace tvr
