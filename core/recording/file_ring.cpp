#include "core/recording/file_ring.h"

#include <system_error>

namespace tvr {

void FileRing::closed(const std::filesystem::path& path, std::int64_t closed_unix_ns)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const std::uint64_t bytes = ec ? 0 : static_cast<std::uint64_t>(size);
    parts_.push_back({path, bytes, closed_unix_ns});
    bytes_ += bytes;
}

std::vector<std::filesystem::path> FileRing::prune(std::uint64_t open_bytes, std::int64_t now_unix_ns)
{
    std::vector<std::filesystem::path> removed;
    while (!parts_.empty()) {
        const Part& oldest = parts_.front();
        const bool too_big = limits_.bytes != 0 && bytes_ + open_bytes > limits_.bytes;
        const bool too_old = limits_.age_ns != 0 && now_unix_ns - oldest.closed_ns > limits_.age_ns;
        if (!too_big && !too_old)
            break;
        std::error_code ec;
        std::filesystem::remove(oldest.path, ec);
        if (!ec)
            removed.push_back(oldest.path);
        bytes_ -= oldest.bytes;
        parts_.pop_front();
    }
    return removed;
}

} // namespace tvr
