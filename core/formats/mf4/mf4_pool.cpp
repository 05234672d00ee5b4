/*
 * Compresses records into DZ blocks and inflates DZ data as queued jobs: submit() adds a job,
 * run() works on it, and next() takes the oldest one back. What they share is the queue, which
 * submit(), next() and empty() enter under its lock.
 */
#include "core/formats/mf4/mf4_pool.h"

#include <algorithm>
#include <thread>
#include <zlib.h>

namespace tvr::mf4 {

namespace {

constexpr std::size_t threads_from = 4;
constexpr int deflate_level = Z_BEST_SPEED;

} // namespace

ZipPool::ZipPool()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // Leaves one core to the caller: 8 cores give 4 workers, 4 give 3, and 2, 1 or an unknown
    // count (0) give none.
    max_threads_ = cores <= 2 ? 0 : std::min(4u, cores - 1);
}

ZipPool::~ZipPool() = default;

void ZipPool::run(ZipJob& job)
{
    if (job.compress) {
        append_dz(job.out, "DT", job.in, 0, deflate_level);
        job.ok = true;
    } else {
        job.ok = inflate_dz(job.fields, job.in, job.out);
    }
    job.in = std::string();
}

void ZipPool::submit(ZipJob&& job)
{
    std::unique_lock guard(queue_.lock);
    const auto run_one = [this](ZipJob& j) { run(j); };
    if (queue_.start_or_run(
            guard, job, ++submitted_ == threads_from, max_threads_,
            [this, run_one] { queue_.serve(run_one); }, run_one))
        return;
    const std::size_t limit = queue_.threads.size() * 2;
    auto& jobs = queue_.jobs;
    // A finished job at the front leaves only through next(), so waiting for room behind it could
    // block a caller that does both for good.
    queue_.job_done.wait(guard, [&] { return jobs.size() < limit || jobs.front().done; });
    queue_.push(std::move(job));
}

bool ZipPool::next(ZipJob& out, bool wait)
{
    std::unique_lock guard(queue_.lock);
    return queue_.next(guard, wait, [&](ZipJob& job) { out = std::move(job); });
}

bool ZipPool::empty() const
{
    std::lock_guard guard(queue_.lock);
    return queue_.jobs.empty();
}

} // namespace tvr::mf4
