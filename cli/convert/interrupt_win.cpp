#include "cli/convert/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace tvr::convert_cli {

namespace {

std::atomic<int> arrived{0};

// Called on a thread of its own; returning TRUE keeps the process alive until the conversion has
// removed its temporary file.
BOOL WINAPI on_console_event(DWORD event)
{
    arrived.store(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    arrived.store(0);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

int InterruptWatch::signal()
{
    return arrived.load();
}

} // namespace tvr::convert_cli
