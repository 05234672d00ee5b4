#include "engine/retained_memory.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tvr::detail {

namespace {

constexpr std::size_t page_bytes = 4096;

void* touched_block()
{
    void* block = allocate_large(large_block);
    // One write per page makes the system hand out (and clear) every page now.
    auto* bytes = static_cast<volatile unsigned char*>(block);
    for (std::size_t at = 0; at < large_block; at += page_bytes)
        bytes[at] = 0;
    return block;
}

class Reserve {
public:
    void* take()
    {
        {
            std::unique_lock lock(guard);
            start(lock);
            if (!ready.empty()) {
                void* block = ready.back();
                ready.pop_back();
                wake.notify_one();
                return block;
            }
        }
        return allocate_large(large_block); // the helper has not caught up: clear it here
    }

    void give(void* block) noexcept
    {
        {
            std::lock_guard lock(guard);
            if (ready.size() < reserve_blocks) {
                ready.push_back(block);
                return;
            }
        }
        free_large(block, large_block);
    }

private:
    void start(std::unique_lock<std::mutex>&)
    {
        if (started)
            return;
        started = true;
        ready.reserve(reserve_blocks);
        // The reserve lives as long as the process; its helper is never joined.
        std::thread([this] { fill(); }).detach();
    }

    void fill()
    {
        std::unique_lock lock(guard);
        for (;;) {
            wake.wait(lock, [this] { return ready.size() < reserve_blocks; });
            lock.unlock();
            void* block = nullptr;
            try {
                block = touched_block();
            } catch (...) {
                // Out of memory: the lists allocate for themselves and report it.
            }
            lock.lock();
            if (block == nullptr) {
                wake.wait(lock, [this] { return ready.empty(); });
                continue;
            }
            if (ready.size() < reserve_blocks)
                ready.push_back(block);
            else
                free_large(block, large_block);
        }
    }

    std::mutex guard;
    std::condition_variable wake;
    std::vector<void*> ready;
    bool started = false;
};

Reserve& reserve()
{
    static Reserve* const instance = new Reserve; // never destroyed: blocks may come back at exit
    return *instance;
}

} // namespace

void* take_block()
{
    return reserve().take();
}

void give_block(void* block) noexcept
{
    reserve().give(block);
}

} // namespace tvr::detail
