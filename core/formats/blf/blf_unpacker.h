// Unpacking BLF containers on worker threads: inflating takes two thirds of reading, so containers are
// inflated side by side and handed back in file order for the objects to be read on the caller's
// thread. Workers start with a file's fourth container, so that small files start none.
#pragma once

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/job_queue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr {

// Worker threads a reader unpacks with by default.
unsigned blf_unpack_threads();

struct BlfUnpacked {
    std::vector<std::uint8_t> bytes; // the container's contents, or what came before a fault
    bool whole = false;              // the zlib data ended properly (always for stored data)
    bool cut = false;                // the container was the file's cut-off end
};

class BlfUnpacker {
public:
    explicit BlfUnpacker(unsigned threads = blf_unpack_threads());
    ~BlfUnpacker();
    BlfUnpacker(const BlfUnpacker&) = delete;
    BlfUnpacker& operator=(const BlfUnpacker&) = delete;

    // Queues a container's data (copied): inflated when `zlib`, else taken as it is, into at most
    // `room` bytes. Waits while the containers in work hold too much.
    void submit(const std::uint8_t* data, std::size_t size, bool zlib, std::size_t room, bool cut);
    // Takes the container at the head of the queue when it is finished; with `wait`, waits for it.
    // False when the queue is empty, or its head is unfinished and `wait` is false.
    bool next(BlfUnpacked& out, bool wait);

private:
    struct Job {
        std::vector<std::uint8_t> data;
        std::size_t room = 0;
        bool zlib = false;
        bool counted = false; // room counted in room_in_work_
        bool taken = false;
        bool done = false;
        BlfUnpacked result;
    };

    void run(BlfInflater& inflater, Job& job);
    void work();

    unsigned max_threads_;
    std::size_t submitted_ = 0;
    BlfInflater inline_inflater_;
    std::size_t room_in_work_ = 0; // guarded by queue_.lock
    JobQueue<Job> queue_;          // last: its workers use the members above
};

} // namespace tvr
