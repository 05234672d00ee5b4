#include "cli/convert/interrupt.h"

#include <atomic>
#include <csignal>

namespace tvr::convert_cli {

namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> arrived{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction before[sizeof watched / sizeof watched[0]];

extern "C" void on_interrupt(int signal)
{
    arrived.store(signal);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    arrived.store(0);
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting on a pipe returns, and the stop is seen
    for (std::size_t i = 0; i < sizeof watched / sizeof watched[0]; ++i) {
        sigaction(watched[i], nullptr, &before[i]);
        // Started under nohup: a hang-up stays ignored.
        if (watched[i] == SIGHUP && before[i].sa_handler == SIG_IGN)
            continue;
        sigaction(watched[i], &action, nullptr);
    }
}

InterruptWatch::~InterruptWatch()
{
    for (std::size_t i = 0; i < sizeof watched / sizeof watched[0]; ++i)
        sigaction(watched[i], &before[i], nullptr);
}

int InterruptWatch::signal()
{
    return arrived.load();
}

} // namespace tvr::convert_cli
