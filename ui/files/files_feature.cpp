#include "ui/files/files_feature.h"

#include "core/formats/trace.h"
#include "engine/capture_state.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "engine/trace_opening.h"
#include "ui/common/dialogs.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"
#include "ui/trace/trace_feature.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

namespace tvr {

namespace {

constexpr qsizetype recent_limit = 8;

// The first local file or folder dropped.
QString local_file(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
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

QString trace_start_folder(const QString& last, const QStringList& recent)
{
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QFileInfo(last).absoluteFilePath();
    for (const QString& trace : recent) {
        const QFileInfo folder(QFileInfo(trace).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    const QString home = QDir::homePath();
    if (!last.isEmpty()) {
        QString path = QDir::cleanPath(QFileInfo(last).absoluteFilePath());
        while (path.startsWith(home + QLatin1Char('/'))) {
            path = QFileInfo(path).absolutePath();
            if (QFileInfo(path).isDir())
                return path;
        }
    }
    return home;
}

FilesFeature::FilesFeature(WindowHost& host) : host_(host)
{
    QAction* open =
        host.add_action(MenuId::file, "open_trace", QStringLiteral("&Open trace..."), QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { host_.guarded([this] { open_command(); }); });
    recent_menu_ = host.menu(MenuId::file)->addMenu(QStringLiteral("&Recent traces"));
    recent_menu_->setObjectName(QStringLiteral("recent_traces"));
    recent_menu_->setEnabled(false);
    // Files dropped on the window open as traces.
    host.widget().setAcceptDrops(true);
    host.widget().installEventFilter(this);
}

void FilesFeature::open_command()
{
    const CaptureState& capture = host_.capture_state();
    if (capture.active() || capture.boot_waiting())
        throw std::runtime_error("Stop capture before opening a trace");
    const std::filesystem::path path = host_.dialogs().choose_trace(&host_.widget(), start_folder());
    if (path.empty())
        return;
    open_trace_file(path);
}

void FilesFeature::open_folder(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName();
    const std::vector<std::filesystem::path> recordings =
        recordings_in(std::filesystem::path(folder.toStdU16String()));
    if (recordings.size() == 1) {
        open_trace_file(recordings.front());
        return;
    }
    if (recordings.empty()) {
        host_.show_status(
            QStringLiteral("The folder %1 holds no recording parts: drop a trace file, or the folder "
                           "of one recording")
                .arg(name));
        return;
    }
    QStringList first;
    for (const std::filesystem::path& part : recordings)
        first.append(QString::fromStdU16String(part.filename().u16string()));
    if (first.size() > 3)
        first = first.mid(0, 3) << QStringLiteral("...");
    host_.show_status(QStringLiteral("The folder %1 holds %2 recordings (%3): drop a part of the one to open")
                          .arg(name)
                          .arg(recordings.size())
                          .arg(first.join(QStringLiteral(", "))));
}

void FilesFeature::open_trace_file(const std::filesystem::path& path)
{
    const CaptureState& capture = host_.capture_state();
    const FrameStore& store = host_.frames().store();
    TraceOpening& traces = host_.traces();
    if (capture.active() || capture.boot_waiting())
        throw std::runtime_error("Stop capture before opening a trace");
    // A trace longer than the memory holds opens whole in the list, read through its index.
    if (TraceFeature* long_trace = host_.feature<TraceFeature>()) {
        bool kept = false;
        if (long_trace->open(path, kept)) {
            add_recent(QString::fromStdU16String(path.u16string()));
            return;
        }
        if (kept)
            return;
        long_trace->close();
    }
    const auto before = store.size();
    const std::string status_before = capture.status();
    traces.open_trace(path);
    // A refused discard question leaves everything as it was; only a trace that opened is recent.
    const bool opened = capture.status() != status_before || store.size() != before;
    if (opened)
        add_recent(QString::fromStdU16String(path.u16string()));
    host_.list_started_over();
    if (opened && traces.attached_database())
        offer_attached_database(path, *traces.attached_database());
}

// A database the trace carries is saved among the program's data (the list of loaded databases
// remembers files) and loaded when the user says so.
void FilesFeature::offer_attached_database(const std::filesystem::path& trace, const AttachedDatabase& db)
{
    SignalFeature* databases = host_.feature<SignalFeature>();
    if (!databases)
        return;
    QString name = QString::fromStdString(db.name);
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    Message box;
    box.caption = "Open trace";
    box.text = QString::fromStdU16String(trace.filename().u16string()).toStdString() +
               " carries the signal database " + name.toStdString() + ". Load it?";
    box.icon = MessageIcon::question;
    box.buttons = MessageButtons::yes_no;
    if (host_.dialogs().message_box(&host_.widget(), box) != MessageAnswer::yes)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/attached databases");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot save the attached database in " + folder.toStdString());
    const QString file = folder + QLatin1Char('/') + name;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(db.contents.data(), static_cast<qint64>(db.contents.size())) !=
            static_cast<qint64>(db.contents.size()) ||
        !out.commit())
        throw std::runtime_error("Cannot save the attached database as " + file.toStdString());
    databases->load({std::filesystem::path(file.toStdU16String())}, std::nullopt);
}

void FilesFeature::add_recent(const QString& path)
{
    recent_ = with_recent(recent_, path);
    last_folder_ = QFileInfo(path).absolutePath();
    fill_recent_menu();
}

void FilesFeature::fill_recent_menu()
{
    QMenu* menu = recent_menu_;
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
            host_.guarded([this, path] {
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

bool FilesFeature::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &host_.widget())
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (!local_file(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = local_file(drop->mimeData());
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        host_.guarded([this, path] {
            if (QFileInfo(path).isDir())
                open_folder(path);
            else
                open_trace_file(std::filesystem::path(path.toStdU16String()));
        });
        return true;
    }
    return false;
}

void FilesFeature::save_settings(QSettings& s) const
{
    s.setValue(QStringLiteral("files/recent"), recent_);
    s.setValue(QStringLiteral("folders/open"), last_folder_);
}

void FilesFeature::restore_settings(QSettings& s)
{
    recent_.clear();
    last_folder_ = s.value(QStringLiteral("folders/open")).toString();
    for (const QString& path : s.value(QStringLiteral("files/recent")).toStringList())
        if (!path.isEmpty() && recent_.size() < recent_limit)
            recent_.append(path);
    fill_recent_menu();
}

} // namespace tvr
