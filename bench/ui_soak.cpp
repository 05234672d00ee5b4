// A long demo capture with disk recording in the real event loop: reports how late the 200 ms tick
// ever fired, so that the window's responsiveness over a session is a measured figure.
//   ui_soak [seconds] [recording folder]
// With 0 seconds it paints the window once and exits: timed from outside, that is the start-up to a
// painted window.
#include "core/recording/recording.h"
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Quiet : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message& box) override
    {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return tvr::MessageAnswer::yes;
    }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + "/tracelet_soak";
    QDir().mkpath(folder);

    Quiet dialogs;
    tvr::MainWindow window(dialogs);
    window.resize(1260, 820);
    window.show();
    if (seconds == 0) {
        window.engine().start_capture(true);
        window.grab();
        return 0;
    }
    window.ui().scroll_log->click();
    window.engine().capture().set_recording_path((folder + "/soak.asc").toStdString());
    window.set_record_to_disk(true);
    window.engine().start_capture(true);

    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, worst = 0, ticks = 0;
    QObject::connect(&window.tick_timer(), &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            worst = std::max(worst, now - last - 200);
        last = now;
        ++ticks;
    });
    QTimer::singleShot(seconds * 1000, &app, [&] {
        window.engine().stop_capture();
        std::printf(
            "ticks %lld, latest tick late by %lld ms, %zu frames retained, %llu recorded\n",
            static_cast<long long>(ticks), static_cast<long long>(worst), window.engine().store().size(),
            static_cast<unsigned long long>(
                window.engine().capture().recorder() ? window.engine().capture().recorder()->count() : 0));
        window.engine().capture().saved();
        app.quit();
    });
    return app.exec();
}
