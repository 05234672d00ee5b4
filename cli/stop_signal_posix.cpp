#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace tvr::cli {

namespace {

std::atomic<int> requests{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal)
{
    if (requests.fetch_add(1) == 0)
        return;
    static const char text[] =
        "\ntracelet-record: stopped at once; the part being written may be incomplete\n";
    ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    ::_exit(128 + signal);
}

} // namespace

void install_stop_handlers()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A closed output pipe must not kill the recording before its parts are closed.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested()
{
    return requests.load() > 0;
}

bool output_is_terminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace tvr::cli
