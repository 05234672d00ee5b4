// The window ended with nobody at the screen, and the offer of what it kept at the next start.
#include "engine/recovery.h"
#include "ui/files/files_feature.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <system_error>

namespace tvr {

namespace {

// u8string() gives char8_t text, which std::string does not take directly, so its bytes are copied
// one by one.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::filesystem::path MainWindow::recovery_folder() const
{
    if (!recovery_folder_.empty())
        return recovery_folder_;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Passing UTF-16 leaves the conversion to the path class, so that folder names outside ASCII
    // survive.
    return std::filesystem::path(data.toStdU16String()) / "recovery";
}

// Open dialogs go first, then the capture is saved, then the window closes. The result is the path
// of the kept trace, empty when nothing was kept or saving failed.
std::filesystem::path MainWindow::close_unattended()
{
    unattended_ = true;
    // A question of the user's still open is answered as if dismissed: nobody is there to answer it.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // Closing one dialog can uncover another, hence the loop; one that refuses to close would
        // be found again forever, so it ends the loop.
        if (!modal->close())
            break;
    }
    std::filesystem::path saved;
    if (engine_) {
        // Caught here so that a failed save still reaches close() below.
        try {
            saved = save_for_recovery(*engine_, recovery_folder());
            if (!saved.empty())
                std::fprintf(stderr, "nelvar-tracelet: the unsaved capture was kept in %s\n",
                             utf8(saved).c_str());
        } catch (const std::exception& error) {
            // Nobody to tell but the log of the session that ends.
            std::fprintf(stderr, "nelvar-tracelet: the unsaved capture could not be kept: %s\n",
                         error.what());
        }
    }
    close();
    return saved;
}

// Asks twice for each kept trace: whether to open it, then whether to delete it. Only a yes to the
// second removes the file, so opening alone does not use up the offer.
void MainWindow::offer_recovery()
{
    const std::filesystem::path folder = recovery_folder();
    for (const std::filesystem::path& trace : recovery_traces(folder)) {
        const std::string name = utf8(trace.filename());
        const std::string where = utf8(folder);
        Message open{"Nelvar Tracelet",
                     "A capture that was not saved when the program was ended (logout, shutdown or a "
                     "kill) was kept as " +
                         name + " in " + where + ".\r\n\r\nOpen it now?",
                     MessageIcon::question, MessageButtons::yes_no, false};
        const bool opened = message_box(open) == MessageAnswer::yes;
        // A trace that cannot be opened brings up the error box, and the delete question still
        // follows.
        if (opened)
            guarded([this, &trace] { feature<FilesFeature>()->open_trace_file(trace); });
        Message remove{"Nelvar Tracelet",
                       opened ? "Delete the kept file " + name +
                                    " now? Export the capture first to keep it; No keeps the file and asks "
                                    "again at the next start."
                              : "Delete the kept file " + name +
                                    "? No keeps it and asks again at the next start.",
                       MessageIcon::question, MessageButtons::yes_no, true};
        if (message_box(remove) == MessageAnswer::yes) {
            // With an error code, remove() reports failure without throwing: a file that cannot be
            // deleted stays, and the remaining traces are still offered.
            std::error_code ignored;
            std::filesystem::remove(trace, ignored);
        }
    }
}

} // namespace tvr
