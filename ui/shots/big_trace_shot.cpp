// Draws the manual's picture of a long trace in the main window: opened through its index, a byte
// signal plotted over all of it, and a find by data bytes under way.
//   tracelet-big-trace-shot <trace> <picture.png>     (bench/big_trace_files writes such traces)
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/files/files_feature.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/plot_feature.h"
#include "ui/shell/main_window.h"
#include "ui/trace/background_job.h"
#include "ui/trace/trace_feature.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSplitter>
#include <QThread>
#include <cstdio>

namespace {

void wait_for(const std::function<bool()>& done)
{
    while (!done()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tracelet-big-trace-shot TRACE PICTURE.png\n");
        return 2;
    }
    try {
        tvr::QtDialogs dialogs;
        tvr::MainWindow window(dialogs);
        window.resize(1280, 1000);
        window.show();
        window.ui().scroll_log->click(); // every frame, not one row per message
        tvr::TraceFeature& trace = *window.feature<tvr::TraceFeature>();
        window.feature<tvr::FilesFeature>()->open_trace_file(argv[1]);
        if (!trace.active()) {
            std::fprintf(stderr, "%s is too short to be read through its index\n", argv[1]);
            return 1;
        }
        wait_for([&] { return trace.trace()->progress().done; });
        tvr::ByteSignal bytes;
        bytes.id = 0x101;
        bytes.layout.start_bit = 16;
        bytes.layout.length = 16;
        bytes.name = QStringLiteral("0x101 bytes 2-3");
        window.feature<tvr::PlotFeature>()->plot_signal(tvr::plot_signal(bytes));
        wait_for([&] { return !trace.job().busy(); });
        // The plot gets a share of the height the list can spare.
        if (auto* split = window.findChild<QSplitter*>())
            split->setSizes({430, 330});
        tvr::FindFeature& find = *window.feature<tvr::FindFeature>();
        find.bar().ui().time->setText(QStringLiteral("123.4"));
        find.go_to_time();
        find.bar().open_find();
        find.bar().ui().by->setCurrentIndex(2);
        find.bar().ui().text->setText(QStringLiteral("DE AD BE EF"));
        find.find(true);
        QElapsedTimer shown;
        shown.start();
        wait_for([&] { return shown.elapsed() > 250; });
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
        trace.job().cancel();
        window.engine().capture().saved();
        return saved ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
