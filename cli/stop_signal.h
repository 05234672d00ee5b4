// Stop requests from outside the program and what its output is connected to.
#pragma once

#include <atomic>

namespace tvr::cli {

// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break, closing the console) ask for a clean
// stop. A second request stops at once: `skip_drain` is set, so what the logger still holds is not
// read, but the parts are still closed with their closing line. A third ends the process at once:
// the parts already closed stay complete on disk. A SIGHUP that was ignored when the program started
// (nohup) stays ignored, and a file-size limit (SIGXFSZ) fails the write instead of ending the program.
void install_stop_handlers(std::atomic<bool>* skip_drain);
bool stop_requested();
// The second request came: its exit status, 128 + the signal number (130 on Windows); 0 before.
int stopped_at_once_status();

// Standard output is a terminal, where one progress line is redrawn in place.
bool output_is_terminal();

} // namespace tvr::cli
