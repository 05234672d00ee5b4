#include "cli/console_event.h"
#include "cli/stop_signal.h"

#include <atomic>
#include <cstdio>
#include <io.h>
#include <windows.h>

namespace tvr::cli {

namespace detail {

ConsoleAnswer console_answer(unsigned long event, bool earlier_request)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return earlier_request ? ConsoleAnswer::end_now : ConsoleAnswer::stop;
    case CTRL_CLOSE_EVENT:
        // Returning would end the process before the parts are closed; the system allows a few
        // seconds before it ends the process anyway.
        return ConsoleAnswer::stop_then_hold;
    default:
        return ConsoleAnswer::not_handled;
    }
}

} // namespace detail

namespace {

std::atomic<int> requests{0};
std::atomic<int> at_once_status{0};
std::atomic<bool>* drain_flag = nullptr; // written before the handler is installed

BOOL WINAPI on_console_event(DWORD event)
{
    const detail::ConsoleAnswer answer = detail::console_answer(event, requests.load() > 0);
    if (answer == detail::ConsoleAnswer::not_handled)
        return FALSE;
    const int count = requests.fetch_add(1) + 1;
    if (answer == detail::ConsoleAnswer::stop)
        return TRUE;
    if (answer == detail::ConsoleAnswer::stop_then_hold) {
        // The main thread finishes the clean stop and ends the process, this thread with it.
        for (;;)
            Sleep(INFINITE);
    }
    if (count == 2) {
        // The second request: the stop skips what the logger still holds and closes the parts.
        at_once_status.store(130);
        if (drain_flag)
            drain_flag->store(true);
        return TRUE;
    }
    std::fputs("\ntracelet-record: ended at once; the part being written may be incomplete\n", stderr);
    ExitProcess(130);
}

} // namespace

void install_stop_handlers(std::atomic<bool>* skip_drain)
{
    drain_flag = skip_drain;
    SetConsoleCtrlHandler(on_console_event, TRUE);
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
    return _isatty(_fileno(stdout)) != 0;
}

} // namespace tvr::cli
