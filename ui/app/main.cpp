// nelvar-tracelet: the capture tool's main window.
//   nelvar-tracelet            the window, with the settings of the last run
//   nelvar-tracelet --demo     and the demo capture started once the window is shown
//   nelvar-tracelet --demo transport   the same with the transport demo's J1939 and UDS traffic
//   nelvar-tracelet FILE...    and the first trace file opened (the desktop passes files this way)
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/files/files_feature.h"
#include "ui/shell/application.h"
#include "ui/shell/main_window.h"
#include "ui/shell/termination.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tvr::configure_application();

    const QStringList arguments = QApplication::arguments();
    const bool demo = tvr::demo_requested(arguments);
    const QStringList files = tvr::trace_arguments(arguments);

    tvr::QtDialogs dialogs;
    tvr::MainWindow window(dialogs);
    window.place_on_screen();
    window.restore_settings();
    window.show();
    tvr::close_on_termination(window);
    // What a run ended at logout, shutdown or by a kill kept is offered first.
    window.offer_recovery();
    if (demo)
        window.guarded([&window, &arguments] {
            window.choose_demo_traffic(tvr::demo_traffic_requested(arguments));
            window.engine().start_capture(true);
        });
    else if (!files.isEmpty())
        window.guarded([&window, &files] {
            window.feature<tvr::FilesFeature>()->open_trace_file(
                std::filesystem::path(files.front().toStdU16String()));
        });
    return app.exec();
}
