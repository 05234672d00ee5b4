#include "ui/shell/termination.h"

namespace tvr {

// Windows ends a window program through its window messages (closing, ending the session), which
// already reach the window's close handling.
void close_on_termination(QWidget&) {}

} // namespace tvr
