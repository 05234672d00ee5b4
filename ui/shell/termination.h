// The window's answer to a request from outside to end (SIGTERM, SIGINT, SIGHUP on Linux): the same
// as the user closing it, so the capture is stopped, the recording closed, and unsaved frames are
// kept unless the discard question is answered Yes.
#pragma once

class QWidget;

namespace tvr {

// Call after the QApplication exists; a later call moves the answer to another window.
void close_on_termination(QWidget& window);

} // namespace tvr
