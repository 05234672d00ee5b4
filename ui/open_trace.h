// "&File" > "&Open trace...": an ASC trace on disk, or a whole recording, loaded into the window as
// a finished capture.
#pragma once

class QAction;
class QMenu;

namespace tvr {

class Dialogs;
class MainWindow;

// Adds the File menu to the window's menu bar ("Open trace..." on Ctrl+O, then "Recent traces");
// call it before the Help menu is added.
struct FileMenu {
    QAction* open = nullptr;
    QMenu* recent = nullptr;
};
FileMenu add_file_menu(MainWindow& window, Dialogs& dialogs);

// Asks for a trace file and loads it. Throws with the user-facing text; the window's guard shows it.
void open_trace_command(MainWindow& window, Dialogs& dialogs);

} // namespace tvr
