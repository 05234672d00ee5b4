// Jobs done side by side on worker threads and handed back in the order they were queued (the BLF
// container packer and unpacker, the MF4 compression pool). The owner queues at the back and takes
// finished jobs from the front with `next`, both under `lock`; a worker runs the oldest job nobody
// has taken with the lock released. The deque only grows at the back and loses finished jobs at the
// front, so a job in work stays put.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tvr {

// `Job` has bool members `taken` and `done`. Declare the queue after everything its workers use: its
// destruction stops and joins them.
template <class Job> struct JobQueue {
    mutable std::mutex lock;
    std::condition_variable work_ready; // a job was queued, or the workers are to stop
    std::condition_variable job_done;   // a job was finished, or taken off the front
    std::deque<Job> jobs;               // in submission order
    bool stopping = false;
    std::vector<std::thread> threads;

    JobQueue() = default;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    ~JobQueue()
    {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        work_ready.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    // A worker thread's loop until the queue stops: `run(job)` on each job it takes.
    template <class Run> void serve(Run run)
    {
        std::unique_lock guard(lock);
        for (;;) {
            Job* job = nullptr;
            work_ready.wait(guard, [&] {
                for (Job& j : jobs)
                    if (!j.taken) {
                        job = &j;
                        return true;
                    }
                return stopping;
            });
            if (!job)
                return;
            job->taken = true;
            guard.unlock();
            run(*job);
            guard.lock();
            job->done = true;
            job_done.notify_all();
        }
    }

    // With the lock held: queues a job for the workers.
    void push(Job&& job)
    {
        jobs.push_back(std::move(job));
        work_ready.notify_one();
    }

    // With `guard` holding the lock, as `job` is submitted: starts `count` threads running `worker()`
    // when `start` says so (the owner's choice, e.g. at its fourth job, so that small inputs start
    // none); while there are none, runs the job here with the lock released, `run(job)`, and queues it
    // finished. True when it ran here; otherwise the job is the caller's to push.
    template <class Worker, class Run>
    bool start_or_run(std::unique_lock<std::mutex>& guard, Job& job, bool start, unsigned count,
                      Worker worker, Run run)
    {
        if (start)
            for (unsigned i = 0; i < count; ++i)
                threads.emplace_back(worker);
        if (!threads.empty())
            return false;
        guard.unlock();
        run(job);
        job.taken = job.done = true;
        guard.lock();
        jobs.push_back(std::move(job));
        return true;
    }

    // With `guard` holding the lock: hands the oldest job to `take(job)` once it is finished (with
    // `wait`, waiting for that) and drops it from the queue. False when there is none, or when it is
    // still in work and `wait` is false.
    template <class Take> bool next(std::unique_lock<std::mutex>& guard, bool wait, Take take)
    {
        if (jobs.empty())
            return false;
        if (!jobs.front().done) {
            if (!wait)
                return false;
            job_done.wait(guard, [&] { return jobs.front().done; });
        }
        take(jobs.front());
        jobs.pop_front();
        job_done.notify_all();
        return true;
    }
};

} // namespace tvr
