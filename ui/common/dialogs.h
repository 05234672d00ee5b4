// The window's modal conversations with the user: message boxes, the save-file chooser and the
// opening of a document in the desktop's viewer. The main window sends them all through one object
// so that tests can answer them without a person.
#pragma once

#include "engine/window.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace tvr {

// The files of "Load database..." and the bus they decode (-1: every bus, else 0..2).
struct DatabaseChoice {
    std::vector<std::filesystem::path> files;
    int bus = -1;
};

// File > Export range...: what the dialog offers (the trace's first and last time, the frames the
// filter shows, if one is applied) and what the user chose.
struct ExportRangeOffer {
    QString from, to;           // seconds
    std::uint64_t filtered = 0; // frames the filter shows
    bool filter_applied = false;
};
struct ExportRange {
    bool filtered = false; // the frames the filter shows, else the time range
    QString from, to;      // seconds as typed, both included
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer message_box(QWidget* owner, const Message& box) = 0;
    virtual std::filesystem::path choose_file(QWidget* owner, FileChoice use) = 0;
    // Opens a local file with the desktop's associated viewer without waiting for it; false when
    // the desktop could not start a viewer.
    virtual bool open_document(const QString& path) = 0;
    // The open-file chooser of "Open trace...", starting in `folder`; an empty path when the user
    // cancels (the default).
    virtual std::filesystem::path choose_trace(QWidget*, const QString& folder)
    {
        (void)folder;
        return {};
    }
    // The open-file chooser of "Load database..." with the bus; no files when the user cancels.
    virtual DatabaseChoice choose_databases(QWidget*) { return {}; }
    // The save-file chooser of "Export signals CSV..."; empty when the user cancels.
    virtual std::filesystem::path choose_signal_csv(QWidget*) { return {}; }
    // The range of File > Export range...; nothing when the user cancels (the default).
    virtual std::optional<ExportRange> choose_export_range(QWidget*, const ExportRangeOffer&)
    {
        return std::nullopt;
    }
};

// QMessageBox, QFileDialog and QDesktopServices.
class QtDialogs : public Dialogs {
public:
    MessageAnswer message_box(QWidget* owner, const Message& box) override;
    std::filesystem::path choose_file(QWidget* owner, FileChoice use) override;
    bool open_document(const QString& path) override;
    std::filesystem::path choose_trace(QWidget* owner, const QString& folder) override; // in open_trace.cpp
    DatabaseChoice choose_databases(QWidget* owner) override; // in signals/database_dialogs.cpp
    std::filesystem::path choose_signal_csv(QWidget* owner) override;
    std::optional<ExportRange> choose_export_range(QWidget* owner,
                                                   const ExportRangeOffer& offer) override; // ui/trace/
};

// Filters and default extension of a chooser use, from the trace format registry: the formats that
// can record (recording), or that carry CAN or LIN (exports; for LIN the formats made for LIN alone
// come first). The first format gives the default extension.
struct FileFilter {
    std::vector<std::string> filters; // "ASC trace (*.asc)", ...
    std::string default_suffix;       // "asc", without the dot
};
FileFilter file_filter(FileChoice use);

// The filters of "Open trace...": every readable format under "All traces", then each format alone,
// then "All files (*)".
QStringList open_trace_filters();

// Sets up a save dialog for a use: its filters, the overwrite question, and the extension added to
// a name typed without one, which follows the file type the user picks (the LIN export's second
// type is ASC).
void prepare_save_dialog(QFileDialog& dialog, FileChoice use);

} // namespace tvr
