#include "cli/stop_signal.h"

#include "core/stop_signals.h"

#include <csignal>
#include <unistd.h>

namespace tvr::cli {

namespace {

std::atomic<int> requests{0};
std::atomic<int> at_once_status{0};
std::atomic<bool>* drain_flag = nullptr; // written before the handlers are installed
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int signal)
{
    const int earlier = requests.fetch_add(1);
    if (earlier == 0)
        return;
    if (earlier == 1) {
        at_once_status.store(128 + signal);
        if (drain_flag)
            drain_flag->store(true);
        return;
    }
    static const char text[] = "\ntracelet-record: ended at once; the part being written may be incomplete\n";
    ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    ::_exit(128 + signal);
}

} // namespace

void install_stop_handlers(std::atomic<bool>* skip_drain)
{
    drain_flag = skip_drain;
    catch_stop_signals(on_stop_signal); // under nohup, hanging up does not end the recording
    // A closed output pipe must not kill the recording before its parts are closed, nor may a
    // file-size limit: the write fails instead and the recording ends as on a full disk.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stop_requested()
{
    return requests.load() > 0;
}

int stopped_at_once_status()
{
    return at_once_status.load();
}

bool output_is_terminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace tvr::cli
