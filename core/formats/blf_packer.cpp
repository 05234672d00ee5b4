#include "core/formats/blf_packer.h"

#include "core/formats/blf_container.h"
#include "core/formats/blf_layout.h"

#include <stdexcept>

namespace tvr {

BlfPacker::BlfPacker(int level, unsigned threads)
    : level_(level), limit_(threads ? threads * 2 : 1), inline_deflater_(level)
{
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

BlfPacker::~BlfPacker()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BlfPacker::work()
{
    BlfDeflater deflater(level_);
    std::unique_lock guard(lock_);
    for (;;) {
        Job* job = nullptr;
        work_ready_.wait(guard, [&] {
            for (Job& j : jobs_)
                if (!j.taken) {
                    job = &j;
                    return true;
                }
            return stopping_;
        });
        if (!job)
            return;
        job->taken = true;
        guard.unlock();
        // The job stays where it is: the deque only grows at the back and shrinks at the front once
        // jobs are done, so this reference stays valid while the job is in work.
        std::string packed;
        std::string error;
        try {
            deflater.append_container(packed, job->payload);
        } catch (const std::exception& e) {
            error = e.what();
        }
        guard.lock();
        job->packed = std::move(packed);
        job->error = std::move(error);
        job->done = true;
        job_done_.notify_all();
    }
}

void BlfPacker::submit(std::string&& payload, std::uint32_t objects, std::uint32_t frames,
                       std::uint64_t last_ns)
{
    Job job;
    job.uncompressed = blf_container_header_size + payload.size();
    job.objects = objects;
    job.frames = frames;
    job.last_ns = last_ns;
    if (threads_.empty()) {
        inline_deflater_.append_container(job.packed, payload);
        job.taken = job.done = true;
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
        return;
    }
    job.payload = std::move(payload);
    std::unique_lock guard(lock_);
    job_done_.wait(guard, [&] { return jobs_.size() < limit_ || jobs_.front().done; });
    jobs_.push_back(std::move(job));
    work_ready_.notify_one();
}

BlfPacked BlfPacker::collect(std::string& out, bool all)
{
    BlfPacked sum;
    std::unique_lock guard(lock_);
    for (;;) {
        if (jobs_.empty())
            return sum;
        if (!jobs_.front().done) {
            if (!all)
                return sum;
            job_done_.wait(guard, [&] { return jobs_.front().done; });
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        job_done_.notify_all();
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
    std::lock_guard guard(lock_);
    return jobs_.size();
}

} // namespace tvr
