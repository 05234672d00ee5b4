/*
 * Compresses container payloads and hands back the packed bytes with their totals. submit() makes
 * a job, which is compressed on the spot when there are no workers, or else by work() on a thread
 * with its own deflater. collect() takes finished jobs from the queue and appends their bytes, so
 * callers must keep collecting.
 */
#include "core/formats/blf/blf_packer.h"

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/blf_layout.h"

#include <stdexcept>

namespace tvr {

BlfPacker::BlfPacker(int level, unsigned threads)
    : level_(level), limit_(threads ? threads * 2 : 1), inline_deflater_(level)
{
    queue_.threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        queue_.threads.emplace_back([this] { work(); });
}

BlfPacker::~BlfPacker() = default;

void BlfPacker::work()
{
    BlfDeflater deflater(level_);
    queue_.serve([&](Job& job) {
        // Nobody else touches a taken job until it is done.
        try {
            deflater.append_container(job.packed, job.payload);
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the process, so its text travels
            // in the job and collect() throws it on the caller's thread.
            job.error = e.what();
        }
    });
}

void BlfPacker::submit(std::string&& payload, std::uint32_t objects, std::uint32_t frames,
                       std::uint64_t last_ns)
{
    Job job;
    job.uncompressed = blf_container_header_size + payload.size();
    job.objects = objects;
    job.frames = frames;
    job.last_ns = last_ns;
    if (queue_.threads.empty()) {
        inline_deflater_.append_container(job.packed, payload);
        job.taken = job.done = true;
        std::lock_guard guard(queue_.lock);
        queue_.jobs.push_back(std::move(job));
        return;
    }
    job.payload = std::move(payload);
    std::unique_lock guard(queue_.lock);
    // Only collect() shortens the queue, so one thread making both calls would wait forever on a
    // full queue of finished jobs; a finished head therefore admits the job past the limit.
    queue_.job_done.wait(guard, [&] { return queue_.jobs.size() < limit_ || queue_.jobs.front().done; });
    queue_.push(std::move(job));
}

BlfPacked BlfPacker::collect(std::string& out, bool all)
{
    BlfPacked sum;
    std::unique_lock guard(queue_.lock);
    for (;;) {
        Job job;
        if (!queue_.next(guard, all, [&](Job& done) { job = std::move(done); }))
            return sum;
        if (!job.error.empty())
            throw std::runtime_error(job.error);
        out.append(job.packed);
        sum.objects += job.objects;
        sum.frames += job.frames;
        sum.uncompressed += job.uncompressed;
        sum.last_ns = job.last_ns;
        sum.any = true;
    }
}

std::size_t BlfPacker::queued() const
{
    std::lock_guard guard(queue_.lock);
    return queue_.jobs.size();
}

} // namespace tvr
