// The window's answer to a request from outside to end (SIGTERM, SIGINT, SIGHUP on Linux: logout,
// shutdown, kill), where nobody may be at the screen: the capture is stopped and the recording closed
// as Stop does, an unsaved capture is written to a recovery trace in the user's data folder, and the
// window closes without asking (MainWindow::close_unattended). SIGXFSZ is ignored, so that a
// file-size limit fails a write like a full disk.
#pragma once

class QWidget;

namespace tvr {

// Call after the QApplication exists; a later call moves the answer to another window.
void close_on_termination(QWidget& window);

} // namespace tvr
