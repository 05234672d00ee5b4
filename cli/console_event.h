// How the recorder answers the console's control events on Windows (stop_signal_win.cpp).
#pragma once

namespace tvr::cli::detail {

enum class ConsoleAnswer {
    not_handled,    // left to the next handler; the system's default one ends the process
    stop,           // a clean stop is requested; the program goes on until it has finished
    stop_then_hold, // the system ends the process as soon as the handler returns, so the handler
                    // holds it until the clean stop has ended the program
    end_now,        // a second request: end at once
};

// `event` is the console control code (CTRL_C_EVENT, ...); `earlier_request` tells whether a stop
// was requested before.
ConsoleAnswer console_answer(unsigned long event, bool earlier_request);

} // namespace tvr::cli::detail
