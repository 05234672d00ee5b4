// Trace outputs on POSIX systems.
#include "core/formats/file_output.h"

#include <cerrno>
#include <cstdint>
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

std::string reason(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void open_failed(int error)
{
    throw std::runtime_error("Cannot open file (" + reason(error) + ", error " + std::to_string(error) + ")");
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// One open file descriptor written from the start, for both uses.
class PosixFileOutput final : public TraceOutput {
public:
    // `path` is named in every failure, with the system's reason.
    PosixFileOutput(int fd, std::string_view write_failed, std::string_view flush_failed,
                    std::filesystem::path path)
        : fd_(fd), write_failed_(write_failed), flush_failed_(flush_failed), path_(std::move(path))
    {
    }

    // A device or pipe written where it is: no rename, no fsync, nothing to patch afterwards.
    void in_place() { in_place_ = true; }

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
        // A hard link gives the name only when nobody took it; where a file system has none, a rename
        // after a check leaves only a short race with another program choosing the same name.
        int result = ::link(temporary_.c_str(), path_.c_str());
        if (result != 0 && errno != EEXIST) {
            struct stat taken {};
            if (::lstat(path_.c_str(), &taken) == 0)
                errno = EEXIST;
            else
                result = ::rename(temporary_.c_str(), path_.c_str());
        }
        if (result != 0)
            throw std::runtime_error(std::string(part_create_failed) + " (" + utf8(path_) + ": " +
                                     reason(errno) + ")");
        ::unlink(temporary_.c_str()); // after a rename there is nothing left to remove
        committed_ = true;
        sync_directory(path_);
    }

    void check_named() const override
    {
        if (!part_ || !committed_ || fd_ < 0)
            return;
        struct stat open {
        }, named{};
        if (::fstat(fd_, &open) != 0)
            fail(write_failed_, errno);
        if (::stat(path_.c_str(), &named) != 0)
            fail(write_failed_, errno); // "No such file or directory": the part or its folder is gone
        if (open.st_dev != named.st_dev || open.st_ino != named.st_ino || open.st_nlink == 0)
            throw std::runtime_error(std::string(write_failed_) + " (" + utf8(path_) +
                                     ": the file was deleted or replaced while it was recorded)");
    }

    // A replacing output: `temporary` takes the place of `target` at close().
    void replaces(std::filesystem::path temporary, std::filesystem::path target)
    {
        temporary_ = std::move(temporary);
        target_ = std::move(target);
    }

    ~PosixFileOutput() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temporary_.empty() && !committed_)
            ::unlink(temporary_.c_str()); // a replacement or a part that never got its name
    }

    void write(std::string_view bytes) override
    {
        dirty_ = dirty_ || !bytes.empty();
        put_all(bytes, [this](const char* data, std::size_t size) {
            const ssize_t written = ::write(fd_, data, size);
            if (written > 0)
                size_ += static_cast<std::uint64_t>(written);
            return written;
        });
        if (!in_place_)
            start_writeback();
    }

    std::uint64_t size() const override { return size_; }
    bool positioned() const override { return !in_place_; }

    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        if (in_place_ || offset > size_ || bytes.size() > size_ - offset)
            fail(write_failed_, EINVAL);
        dirty_ = true;
        put_all(bytes, [this, &offset](const char* data, std::size_t size) {
            const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (written > 0)
                offset += static_cast<std::uint64_t>(written);
            return written;
        });
    }

    void cut(std::uint64_t size) override
    {
        if (size >= size_)
            return;
        if (in_place_)
            fail(write_failed_, EINVAL);
        dirty_ = true;
        int result;
        do
            result = fd_ < 0 ? -1 : ::ftruncate(fd_, static_cast<off_t>(size));
        while (result != 0 && errno == EINTR);
        // The next write goes to the new end, not past it into a hole.
        if (result != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
            fail(write_failed_, errno);
        size_ = size;
        if (synced_ > size_)
            synced_ = size_;
        unsynced_ = size_ - synced_;
    }

    void flush() override
    {
        if (fd_ < 0)
            fail(flush_failed_, EBADF);
        if (in_place_)
            return; // a device or pipe has no storage of its own to make the bytes durable on
        int result;
        do
            result = ::fsync(fd_);
        while (result != 0 && errno == EINTR);
        if (result != 0)
            fail(flush_failed_, errno);
        dirty_ = false;
    }

    void close() override
    {
        if (fd_ < 0)
            return;
        // The new file's data is on disk before its name replaces the old one's: a crash after the
        // rename must find the whole new file, never a truncated one.
        if (!temporary_.empty() && dirty_)
            flush();
        // close() is not retried on EINTR: on Linux the descriptor is released either way.
        const int closing = fd_;
        fd_ = -1;
        const bool closed = ::close(closing) == 0;
        if (temporary_.empty() || part_)
            return; // a part (flushed already) or a device: the handle is released either way
        if (!closed)
            fail(write_failed_, errno);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(write_failed_, errno);
        committed_ = true;
        // Make the new directory entry durable too; the data itself was flushed above.
        sync_directory(target_);
    }

private:
    static void sync_directory(const std::filesystem::path& file)
    {
        const std::filesystem::path directory = file.parent_path();
        const int dir =
            ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

    // "Write failed; output is incomplete (/data/run.blf: No space left on device)".
    [[noreturn]] void fail(std::string_view text, int error) const
    {
        throw std::runtime_error(std::string(text) + " (" + utf8(path_) + ": " + reason(error) + ")");
    }

    // Hands all of `bytes` to `put` (one write call: what it wrote, as write(2) returns), again after
    // a signal; anything else that writes nothing fails the output.
    template <class Put> void put_all(std::string_view bytes, Put put)
    {
        const char* data = bytes.data();
        std::size_t size = bytes.size();
        if (size > 0 && fd_ < 0)
            fail(write_failed_, EBADF); // closed: no call to make, and a stale EINTR in errno would loop
        while (size > 0) {
            const ssize_t written = put(data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail(write_failed_, written < 0 ? errno : ENOSPC);
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    // Starts the disk writing of every further 256 KiB without waiting for it, so that the flush at the
    // end of a part finds little left to do. Durability still comes only from flush().
    void start_writeback() noexcept
    {
#ifdef __linux__
        constexpr std::uint64_t step = 1 << 18;
        unsynced_ = size_ - synced_;
        if (unsynced_ < step)
            return;
        ::sync_file_range(fd_, static_cast<off_t>(synced_), static_cast<off_t>(unsynced_),
                          SYNC_FILE_RANGE_WRITE);
        synced_ = size_;
        unsynced_ = 0;
#endif
    }

    int fd_ = -1;
    std::string_view write_failed_;
    std::string_view flush_failed_;
    std::uint64_t size_ = 0;
    std::uint64_t synced_ = 0;   // bytes whose writeback was started
    std::uint64_t unsynced_ = 0; // bytes written after those
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    bool committed_ = false;
    bool in_place_ = false;
    bool part_ = false;  // a recording part, under its hidden name until published
    bool dirty_ = false; // written since the last flush
};

// The hidden name a file is written under before it takes `name`: ".NAME.123456789.tmp" beside it, with
// only the start of a long name (cut at a character boundary) so that it fits where the name fits.
std::filesystem::path hidden_name(const std::filesystem::path& name, std::uint64_t number)
{
    std::string text = name.filename().string();
    if (text.size() > temporary_name_bytes) {
        std::size_t keep = temporary_name_bytes;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
            --keep;
        text.resize(keep);
    }
    return name.parent_path() / ("." + text + "." + std::to_string(number % 1000000000) + ".tmp");
}

} // namespace

std::unique_ptr<TraceOutput> create_part_file(const std::filesystem::path& path)
{
    auto refuse = [&path](int error) {
        throw std::runtime_error(std::string(part_create_failed) + " (" + utf8(path) + ": " + reason(error) +
                                 ")");
    };
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0)
        refuse(EEXIST); // never overwritten
    // Made under a hidden name, the part takes its own once it holds its header (publish).
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path hidden = hidden_name(path, random());
        int fd;
        do
            fd = ::open(hidden.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            refuse(errno);
        try {
            auto part = std::make_unique<PosixFileOutput>(fd, part_write_failed, part_flush_failed, path);
            part->part_under(hidden);
            return part;
        } catch (...) {
            ::close(fd);
            ::unlink(hidden.c_str());
            throw;
        }
    }
    refuse(EEXIST);
    return nullptr;
}

std::unique_ptr<TraceOutput> replace_file(const std::filesystem::path& chosen)
{
    // Writing through a link replaces the file it points at, as opening it for writing would.
    std::filesystem::path target = chosen;
    std::error_code ignored;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(chosen, ignored))) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(chosen, ignored);
        if (!ignored)
            target = resolved;
    }

    // A device, a pipe or a socket (/dev/null, /dev/stdout, a FIFO) is written where it is: a file
    // renamed over it would replace the device itself.
    struct stat named {};
    if (::stat(target.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        int fd;
        do
            fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            open_failed(errno);
        try {
            auto output =
                std::make_unique<PosixFileOutput>(fd, export_write_failed, export_flush_failed, chosen);
            output->in_place();
            return output;
        } catch (...) {
            ::close(fd);
            throw;
        }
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

    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = hidden_name(target, random());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            open_failed(errno);
        }
        if (existed)
            ::fchmod(fd, keep_mode);
        std::unique_ptr<PosixFileOutput> output;
        try {
            output = std::make_unique<PosixFileOutput>(fd, export_write_failed, export_flush_failed, chosen);
        } catch (...) {
            ::close(fd);
            ::unlink(temporary.c_str());
            throw;
        }
        output->replaces(temporary, target);
        return output;
    }
    open_failed(EEXIST);
}

} // namespace tvr
