// Running the same job over many pieces on every core: pieces are taken in order by whichever thread
// is free, so that a piece that takes long does not hold the others up.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tvr {

// Calls job(i) for every i in [0, count) on up to `threads` threads (0: one per core), stopping early
// once `cancel` is set. The first exception a job throws is thrown again here once all threads ended.
template <class Job>
void parallel_for(std::size_t count, Job&& job, unsigned threads = 0,
                  const std::atomic<bool>* cancel = nullptr)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    if (threads <= 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(run);
        for (std::thread& thread : pool)
            thread.join();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tvr
