// The recorder's answers to the console's control events.
#include "cli/console_event.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tvr {
namespace {

using cli::detail::console_answer;
using cli::detail::ConsoleAnswer;

TEST(ConsoleEvents, CtrlCStopsCleanlyAndClosingTheConsoleHoldsTheProcessUntilTheStopEnds)
{
    struct Case {
        DWORD event;
        bool earlier_request;
        ConsoleAnswer answer;
    };
    const Case cases[] = {
        {CTRL_C_EVENT, false, ConsoleAnswer::stop},
        {CTRL_C_EVENT, true, ConsoleAnswer::end_now},
        {CTRL_BREAK_EVENT, false, ConsoleAnswer::stop},
        {CTRL_BREAK_EVENT, true, ConsoleAnswer::end_now},
        // The system ends the process once the handler returns: returning at once would cut the
        // clean stop off, also one that a Ctrl-C began.
        {CTRL_CLOSE_EVENT, false, ConsoleAnswer::stop_then_hold},
        {CTRL_CLOSE_EVENT, true, ConsoleAnswer::stop_then_hold},
        {CTRL_LOGOFF_EVENT, false, ConsoleAnswer::not_handled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console_answer(c.event, c.earlier_request), c.answer)
            << "event " << c.event << (c.earlier_request ? " after a request" : "");
    }
}

} // namespace
} // namespace tvr
