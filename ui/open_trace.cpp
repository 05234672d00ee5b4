#include "ui/open_trace.h"

#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <stdexcept>

namespace tvr {

void add_file_menu(MainWindow& window, Dialogs& dialogs)
{
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open trace..."));
    open->setObjectName(QStringLiteral("open_trace"));
    QObject::connect(open, &QAction::triggered, &window, [&window, &dialogs] {
        window.guarded([&window, &dialogs] { open_trace_command(window, dialogs); });
    });
}

void open_trace_command(MainWindow& window, Dialogs& dialogs)
{
    Engine& engine = window.engine();
    if (engine.active || engine.boot_waiting)
        throw std::runtime_error("Stop capture before opening a trace");
    const std::filesystem::path path = dialogs.choose_trace(&window);
    if (path.empty())
        return;
    engine.open_trace(path);
}

std::filesystem::path QtDialogs::choose_trace(QWidget* owner)
{
    // Any part of a recording opens the whole recording; the reader finds the other parts.
    const QString chosen = QFileDialog::getOpenFileName(owner, QStringLiteral("Open trace"), QString(),
                                                        QStringLiteral("ASC trace (*.asc);;All files (*)"));
    if (chosen.isEmpty())
        return {};
    return std::filesystem::path(chosen.toStdU16String());
}

} // namespace tvr
