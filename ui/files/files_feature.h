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

class FilesFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit FilesFeature(WindowHost& host);

    // Opens a trace file as a finished capture (throws with the user-facing text).
    void open_trace_file(const std::filesystem::path& path);
    // Asks for a trace file and opens it.
    void open_command();
    void add_recent(const QString& path);
    QStringList recent_files() const { return recent_; }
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
};

} // namespace tvr
