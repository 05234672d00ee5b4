#include "cli/stop_signal.h"

#include <atomic>
#include <cstdio>
#include <io.h>
#include <windows.h>

namespace tvr::cli {

namespace {

std::atomic<int> requests{0};

BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (requests.fetch_add(1) == 0)
        return TRUE;
    std::fputs("\ntracelet-record: stopped at once; the part being written may be incomplete\n", stderr);
    ExitProcess(130);
}

} // namespace

void install_stop_handlers()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested()
{
    return requests.load() > 0;
}

bool output_is_terminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

} // namespace tvr::cli
