#include "core/formats/blf_unpacker.h"

#include <algorithm>
#include <cstring>

namespace tvr {

namespace {

// Bytes of container contents in work at once, whatever the containers declare.
constexpr std::size_t room_limit = 32u << 20;
// Workers start with this container of a file: smaller files are read before threads would pay.
constexpr std::size_t threads_from = 4;

} // namespace

unsigned blf_unpack_threads()
{
    unsigned cores = std::thread::hardware_concurrency();
    return cores <= 2 ? 0 : std::min(4u, cores - 1);
}

BlfUnpacker::BlfUnpacker(unsigned threads) : max_threads_(threads) {}

BlfUnpacker::~BlfUnpacker()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void BlfUnpacker::run(BlfInflater& inflater, Job& job)
{
    job.result.bytes.resize(job.room);
    if (job.zlib) {
        std::size_t n = inflater.inflate(job.data.data(), job.data.size(), job.result.bytes.data(), job.room,
                                         job.result.whole);
        job.result.bytes.resize(n);
    } else {
        std::memcpy(job.result.bytes.data(), job.data.data(), job.room);
        job.result.whole = true;
    }
    job.data = {};
}

void BlfUnpacker::work()
{
    BlfInflater inflater;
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
        // The deque grows at the back and loses only finished jobs at the front: the job stays put.
        run(inflater, *job);
        guard.lock();
        job->done = true;
        job_done_.notify_all();
    }
}

void BlfUnpacker::submit(const std::uint8_t* data, std::size_t size, bool zlib, std::size_t room, bool cut)
{
    Job job;
    job.data.assign(data, data + size);
    job.room = room;
    job.zlib = zlib;
    job.result.cut = cut;
    std::unique_lock guard(lock_);
    if (++submitted_ == threads_from)
        for (unsigned i = 0; i < max_threads_; ++i)
            threads_.emplace_back([this] { work(); });
    if (threads_.empty()) {
        guard.unlock();
        run(inline_inflater_, job);
        job.taken = job.done = true;
        guard.lock();
        jobs_.push_back(std::move(job));
        return;
    }
    const std::size_t limit = threads_.size() * 2;
    job_done_.wait(guard, [&] {
        return jobs_.empty() || (jobs_.size() < limit && room_in_work_ + room <= room_limit) ||
               jobs_.front().done;
    });
    room_in_work_ += room;
    job.counted = true;
    jobs_.push_back(std::move(job));
    work_ready_.notify_one();
}

bool BlfUnpacker::next(BlfUnpacked& out, bool wait)
{
    std::unique_lock guard(lock_);
    if (jobs_.empty())
        return false;
    if (!jobs_.front().done) {
        if (!wait)
            return false;
        job_done_.wait(guard, [&] { return jobs_.front().done; });
    }
    out = std::move(jobs_.front().result);
    if (jobs_.front().counted)
        room_in_work_ -= jobs_.front().room;
    jobs_.pop_front();
    job_done_.notify_all();
    return true;
}

} // namespace tvr
