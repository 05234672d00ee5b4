// nelvar-tracelet: the capture tool's main window. The only option is "--demo", which starts the
// demo capture once the window is shown.
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nelvar-tracelet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nelvar Tracelet V2"));
    QApplication::setDesktopFileName(QStringLiteral("nelvar-tracelet"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon_256.png")));

    const bool demo = tvr::demo_requested(QApplication::arguments());

    tvr::QtDialogs dialogs;
    tvr::MainWindow window(dialogs);
    window.place_on_screen();
    window.show();
    if (demo)
        window.guarded([&window] { window.engine().start_capture(true); });
    return app.exec();
}
