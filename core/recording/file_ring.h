// A ring of recording files for unattended benches: the oldest closed parts are removed once the
// recording's files together pass a size, or once a part is older than an age. A part still open is
// never removed, and only the parts this recording made are ever touched.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

namespace tvr {

struct KeepLimits {
    std::uint64_t bytes = 0; // total size of the recording's files; 0: no limit
    std::int64_t age_ns = 0; // age of a closed part, from its closing; 0: no limit
    bool any() const { return bytes != 0 || age_ns != 0; }
};

class FileRing {
public:
    explicit FileRing(KeepLimits limits) : limits_(limits) {}

    // A part that was closed at `closed_unix_ns`: it may be removed from now on.
    void closed(const std::filesystem::path& path, std::int64_t closed_unix_ns);
    // Removes the oldest closed parts while they and `open_bytes` (the open part) together pass the
    // size limit, and every closed part past the age limit. Returns the files removed; a file that is
    // already gone counts as removed, one that cannot be removed is left and tried no more.
    std::vector<std::filesystem::path> prune(std::uint64_t open_bytes, std::int64_t now_unix_ns);

    std::uint64_t closed_bytes() const { return bytes_; }
    std::size_t closed_parts() const { return parts_.size(); }
    const KeepLimits& limits() const { return limits_; }

private:
    struct Part {
        std::filesystem::path path;
        std::uint64_t bytes = 0;
        std::int64_t closed_ns = 0;
    };
    KeepLimits limits_;
    std::deque<Part> parts_; // oldest first
    std::uint64_t bytes_ = 0;
};

} // namespace tvr
