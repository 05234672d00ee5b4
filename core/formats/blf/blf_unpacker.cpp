/*
 * Inflates compressed containers, or copies stored ones, into results that next() hands out from
 * the head of the queue. submit() copies the input into a job that is either run on the calling
 * thread or queued for workers, each with its own inflater. The room of queued jobs is summed to
 * bound the memory in work.
 */
#include "core/formats/blf/blf_unpacker.h"

#include "core/cpu_cores.h"

#include <algorithm>
#include <thread>

namespace tvr {

namespace {

// Bytes of container contents in work at once, whatever the containers declare.
constexpr std::size_t room_limit = 32u << 20;
// Workers start with this container of a file: smaller files are read before threads would pay.
constexpr std::size_t threads_from = 4;

} // namespace

unsigned blf_unpack_threads()
{
    const unsigned cores = usable_cores(); // the CPU affinity's, not the machine's
    // One fewer than the usable cores, at most 4: 3 cores give 2 workers, 8 give 4, and 2 or fewer
    // give none.
    return cores <= 2 ? 0 : std::min(4u, cores - 1);
}

BlfUnpacker::BlfUnpacker(unsigned threads) : max_threads_(threads) {}

BlfUnpacker::~BlfUnpacker() = default;

void BlfUnpacker::run(BlfInflater& inflater, Job& job)
{
    if (job.zlib) {
        inflater.inflate(job.data.data(), job.data.size(), job.result.bytes, job.room, job.result.whole);
    } else {
        const auto begin = job.data.begin();
        job.result.bytes.assign(begin,
                                begin + static_cast<std::ptrdiff_t>(std::min(job.room, job.data.size())));
        job.result.whole = true;
    }
    job.data = {};
}

void BlfUnpacker::work()
{
    BlfInflater inflater;
    queue_.serve([&](Job& job) { run(inflater, job); });
}

void BlfUnpacker::submit(const std::uint8_t* data, std::size_t size, bool zlib, std::size_t room, bool cut)
{
    Job job;
    job.data.assign(data, data + size);
    job.room = room;
    job.zlib = zlib;
    job.result.cut = cut;
    std::unique_lock guard(queue_.lock);
    if (queue_.start_or_run(
            guard, job, ++submitted_ == threads_from, max_threads_, [this] { work(); },
            [this](Job& j) { run(inline_inflater_, j); }))
        return;
    const std::size_t limit = queue_.threads.size() * 2;
    auto& jobs = queue_.jobs;
    // An empty queue admits even a container bigger than the whole room limit, and a finished head
    // admits one because only next() gives room back.
    queue_.job_done.wait(guard, [&] {
        return jobs.empty() || (jobs.size() < limit && room_in_work_ + room <= room_limit) ||
               jobs.front().done;
    });
    room_in_work_ += room;
    job.counted = true;
    queue_.push(std::move(job));
}

bool BlfUnpacker::next(BlfUnpacked& out, bool wait)
{
    std::unique_lock guard(queue_.lock);
    return queue_.next(guard, wait, [&](Job& job) {
        out = std::move(job.result);
        // Jobs run inline never added their room, so subtracting it would wrap the unsigned sum.
        if (job.counted)
            room_in_work_ -= job.room;
    });
}

} // namespace tvr
