// nelvar-tracelet: the capture tool's main window. The only option is "--demo", which starts the
// demo capture once the window is shown.
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tvr::configure_application();

    const bool demo = tvr::demo_requested(QApplication::arguments());

    tvr::QtDialogs dialogs;
    tvr::MainWindow window(dialogs);
    window.place_on_screen();
    window.show();
    if (demo)
        window.guarded([&window] { window.engine().start_capture(true); });
    return app.exec();
}
