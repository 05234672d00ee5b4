// Compressing and inflating DZ blocks on worker threads, handed back in the order they were queued:
// zlib takes most of the time of reading and writing MF4. Workers start with the fourth block, so
// that small files start none; at most two blocks per worker are in work at once.
#pragma once

#include "core/formats/blf/job_queue.h"
#include "core/formats/mf4/mf4_zip.h"

#include <cstdint>
#include <string>

namespace tvr::mf4 {

struct ZipJob {
    bool compress = false;
    std::uint64_t address = 0; // inflating: the DZ block's address; compressing: the data offset
    std::uint64_t frames = 0;  // compressing: frames in the records
    DzFields fields;           // inflating: its fields
    std::string in;            // records to compress, or the compressed data
    std::string out;           // a whole DZ block (8-byte aligned), or the inflated data
    bool ok = false;
    bool taken = false;
    bool done = false;
};

class ZipPool {
public:
    ZipPool();
    ~ZipPool();
    ZipPool(const ZipPool&) = delete;
    ZipPool& operator=(const ZipPool&) = delete;

    // Queues a job; waits while as many as the workers can take are in work.
    void submit(ZipJob&& job);
    // Takes the oldest job when it is finished (with `wait`, once it is). False when there is none.
    bool next(ZipJob& out, bool wait);
    bool empty() const;

private:
    void run(ZipJob& job);

    unsigned max_threads_;
    std::size_t submitted_ = 0;
    JobQueue<ZipJob> queue_; // last: its workers use the members above
};

} // namespace tvr::mf4
