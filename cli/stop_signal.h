// Stop requests from outside the program and what its output is connected to.
#pragma once

namespace tvr::cli {

// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break, closing the console) ask for a clean
// stop. A second request ends the process at once: the parts already closed stay complete on disk.
void install_stop_handlers();
bool stop_requested();

// Standard output is a terminal, where one progress line is redrawn in place.
bool output_is_terminal();

} // namespace tvr::cli
