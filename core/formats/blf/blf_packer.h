// Compressing BLF containers on worker threads: zlib at its default level takes about 20 ns per byte,
// more than the rest of writing a frame, so containers are packed side by side and handed back in
// the order they were queued. Each container is its own zlib stream, so the bytes are the same as when
// packed one after the other.
#pragma once

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/job_queue.h"

#include <cstdint>
#include <string>

namespace tvr {

// Totals of the containers handed back by one collect().
struct BlfPacked {
    std::uint32_t objects = 0;
    std::uint32_t frames = 0;
    std::uint64_t uncompressed = 0; // container headers and contents
    std::uint64_t last_ns = 0;      // latest object time among them
    bool any = false;
};

class BlfPacker {
public:
    // `threads` 0 packs on the caller's thread inside submit().
    BlfPacker(int level, unsigned threads);
    ~BlfPacker();
    BlfPacker(const BlfPacker&) = delete;
    BlfPacker& operator=(const BlfPacker&) = delete;

    // Queues one container's contents; waits while twice `threads` containers are in work, so memory
    // stays bounded.
    void submit(std::string&& payload, std::uint32_t objects, std::uint32_t frames, std::uint64_t last_ns);
    // Appends the finished containers at the head of the queue to `out`, in order; with `all`, waits
    // until every queued container is finished. Rethrows a packing failure.
    BlfPacked collect(std::string& out, bool all);
    // Containers queued and not yet collected.
    std::size_t queued() const;

private:
    struct Job {
        std::string payload;
        std::string packed;
        std::uint32_t objects = 0;
        std::uint32_t frames = 0;
        std::uint64_t last_ns = 0;
        std::uint64_t uncompressed = 0;
        bool taken = false;
        bool done = false;
        std::string error;
    };

    void work();

    int level_;
    unsigned limit_;
    BlfDeflater inline_deflater_; // for `threads` 0
    JobQueue<Job> queue_;         // last: its workers use the members above
};

} // namespace tvr
