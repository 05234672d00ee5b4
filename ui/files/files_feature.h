// Traces opened from anywhere: File > Open trace..., the recent traces (remembered between runs), a
// file dropped on the window, the command line.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>
#include <QStringList>
#include <filesystem>

class QMenu;

namespace tvr {

class WindowHost;
struct AttachedDatabase;

// The trace files named on the command line: every argument after the program name that is not an
// option, and everything after "--".
QStringList trace_arguments(const QStringList& arguments);
// Recent trace files, newest first: `path` moves to the front, at most eight are kept.
QStringList with_recent(QStringList list, const QString& path);
// Where the Open trace dialog starts: the folder of the last trace opened (`last`), else the folder
// of the newest recent trace that is still there, else the nearest folder above `last` that is still
// there (a removed card's mount point is not: only a folder below the home folder counts), else the
// home folder.
QString trace_start_folder(const QString& last, const QStringList& recent);

class FilesFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit FilesFeature(WindowHost& host);

    // Opens a trace file as a finished capture (throws with the user-facing text).
    void open_trace_file(const std::filesystem::path& path);
    // A dropped folder: the recording whose numbered parts it holds opens as one of its parts would;
    // otherwise the status line says why nothing opened.
    void open_folder(const QString& folder);
    // Asks for a trace file and opens it.
    void open_command();
    void add_recent(const QString& path);
    QStringList recent_files() const { return recent_; }
    // The folder the Open trace dialog (and Compare with...) starts in.
    QString start_folder() const { return trace_start_folder(last_folder_, recent_); }
    QMenu* recent_menu() const { return recent_menu_; }

    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill_recent_menu();
    // Asks whether to load the signal database an opened trace carries, and loads it.
    void offer_attached_database(const std::filesystem::path& trace, const AttachedDatabase& database);

    WindowHost& host_;
    QMenu* recent_menu_ = nullptr;
    QStringList recent_;
    QString last_folder_; // of the trace opened last, however it was opened
};

} // namespace tvr
