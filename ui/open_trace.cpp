#include "ui/open_trace.h"

#include "core/formats/registry.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStringList>
#include <stdexcept>

namespace tvr {

FileMenu add_file_menu(MainWindow& window, Dialogs& dialogs)
{
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open trace..."));
    open->setObjectName(QStringLiteral("open_trace"));
    open->setShortcut(QKeySequence::Open);
    window.addAction(open);
    QObject::connect(open, &QAction::triggered, &window, [&window, &dialogs] {
        window.guarded([&window, &dialogs] { open_trace_command(window, dialogs); });
    });
    QMenu* recent = file->addMenu(QStringLiteral("&Recent traces"));
    recent->setObjectName(QStringLiteral("recent_traces"));
    recent->setEnabled(false);
    return {open, recent};
}

void open_trace_command(MainWindow& window, Dialogs& dialogs)
{
    Engine& engine = window.engine();
    if (engine.active() || engine.boot_waiting())
        throw std::runtime_error("Stop capture before opening a trace");
    const std::filesystem::path path = dialogs.choose_trace(&window);
    if (path.empty())
        return;
    window.open_trace_file(path);
}

QStringList open_trace_filters()
{
    QStringList filters;
    for (const std::string& text : open_filters())
        filters.append(QString::fromStdString(text));
    filters.append(QStringLiteral("All files (*)"));
    return filters;
}

std::filesystem::path QtDialogs::choose_trace(QWidget* owner)
{
    // Any part of a recording opens the whole recording; the reader finds the other parts.
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("folders/open")).toString();
    const QString chosen = QFileDialog::getOpenFileName(owner, QStringLiteral("Open trace"),
                                                        QFileInfo(folder).isDir() ? folder : QString(),
                                                        open_trace_filters().join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return {};
    settings.setValue(QStringLiteral("folders/open"), QFileInfo(chosen).absolutePath());
    return std::filesystem::path(chosen.toStdU16String());
}

} // namespace tvr
