// Traces opened from anywhere: the File menu, the recent files, a file dropped on the window, the
// command line.
#include "ui/main_window.h"

#include "ui/open_trace.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <stdexcept>

namespace tvr {

namespace {

constexpr qsizetype recent_limit = 8;

QString local_file(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return {};
}

} // namespace

QStringList trace_arguments(const QStringList& arguments)
{
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && a == QStringLiteral("--"))
            options = false;
        else if (!options || !a.startsWith(QLatin1Char('-')))
            files.append(a);
    }
    return files;
}

QStringList with_recent(QStringList list, const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > recent_limit)
        list.removeLast();
    return list;
}

void MainWindow::open_trace_file(const std::filesystem::path& path)
{
    if (engine_->active() || engine_->boot_waiting())
        throw std::runtime_error("Stop capture before opening a trace");
    const auto before = engine_->store().size();
    const std::string status_before = engine_->status();
    engine_->open_trace(path);
    // A refused discard question leaves everything as it was; only a trace that opened is recent.
    if (engine_->status() != status_before || engine_->store().size() != before)
        add_recent(QString::fromStdU16String(path.u16string()));
    follow_paused_ = false;
}

void MainWindow::add_recent(const QString& path)
{
    recent_ = with_recent(recent_, path);
    fill_recent_menu();
}

void MainWindow::fill_recent_menu()
{
    QMenu* menu = actions_.recent;
    if (!menu)
        return;
    menu->clear();
    int n = 0;
    for (const QString& path : recent_) {
        ++n;
        // "&" in a file name is shown as such, not taken as the menu's key letter.
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString text = QStringLiteral("&%1 %2").arg(n).arg(name);
        QAction* a = menu->addAction(text);
        a->setToolTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] {
            guarded([this, path] {
                if (!QFileInfo(path).isFile()) {
                    recent_.removeAll(path);
                    fill_recent_menu();
                    throw std::runtime_error("The trace " + path.toStdString() + " is no longer there");
                }
                open_trace_file(std::filesystem::path(path.toStdU16String()));
            });
        });
    }
    menu->setEnabled(!recent_.isEmpty());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!local_file(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = local_file(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    guarded([this, path] { open_trace_file(std::filesystem::path(path.toStdU16String())); });
}

} // namespace tvr
