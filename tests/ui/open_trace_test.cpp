// "&File" > "&Open trace..." in the window: the menu, loading a trace as a finished capture that the
// list, the controls and export work on, cancelling, and the refusal while capturing.
#include "core/version.h"
#include "engine/engine.h"
#include "tests/formats/mf4_build.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/files/files_feature.h"
#include "ui/list/frame_table.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>

using namespace tvr;

namespace {

struct TraceDialogs : FakeDialogs {
    std::filesystem::path trace; // empty: the user cancels
    int asked = 0;
    QString folder; // where the dialog was asked to start
    std::filesystem::path choose_trace(QWidget*, const QString& start) override
    {
        ++asked;
        folder = start;
        return trace;
    }
};

std::string text_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* exported =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n"
    "// NELVAR_CAPTURE 1 3\r\n"
    "// NELVAR_STOP Host receive queue full; capture stopped\r\n"
    "0.000000 1 123 Rx d 2 01 02\r\n"
    "// NELVAR_MARKER 1.000000 1\r\n"
    "1.000000 1 123 Rx d 2 03 04\r\n"
    "1.500000 CANFD 2 Tx 18FEF100x 1 1 C 24 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D "
    "0E 0F 10 11 12 13 14 15 16 17 0 0 7000 0 0 0 0 0\r\n";

} // namespace

class OpenTraceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TraceDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir dir;

    QAction* open_action() { return window->findChild<QAction*>(QStringLiteral("open_trace")); }
    std::filesystem::path file(const char* name)
    {
        return std::filesystem::path(dir.filePath(name).toStdString());
    }

private slots:
    void open_window()
    {
        window = std::make_unique<MainWindow>(*dialogs);
        window->tick_timer().stop();
        window->show();
    }
    void init()
    {
        dialogs = std::make_unique<TraceDialogs>();
        open_window();
    }
    void cleanup()
    {
        window->engine().capture().saved();
        window.reset();
        dialogs.reset();
    }

    void file_menu_comes_before_help()
    {
        const QList<QAction*> menus = window->menuBar()->actions();
        QCOMPARE(menus.front()->text(), QStringLiteral("&File"));
        QCOMPARE(menus.back()->text(), QStringLiteral("&Help"));
        QCOMPARE(menus[0]->menu()->actions().front(), open_action());
        QCOMPARE(open_action()->text(), QStringLiteral("&Open trace..."));
        QCOMPARE(open_action()->shortcut(), QKeySequence(QKeySequence::Open));
    }

    void opened_trace_is_a_finished_capture()
    {
        std::ofstream(file("in.asc"), std::ios::binary) << exported;
        dialogs->trace = file("in.asc");
        open_action()->trigger();
        QCOMPARE(window->status_text(), QStringLiteral("Opened 3 frames and 1 marker event from in.asc."));
        QVERIFY(window->model().rowCount() > 0);
        QVERIFY(window->ui().export_asc->isEnabled());
        QVERIFY(window->ui().mark[0]->isEnabled());
        QVERIFY(window->ui().start->isEnabled());

        // Exporting it again gives the same file, byte for byte.
        dialogs->chosen = file("out.asc");
        window->ui().export_asc->click();
        QCOMPARE(text_of(file("out.asc")), std::string(exported));
    }

    // A trace of another tool on channels 1, 7 and 64: the BUS box lists its buses beside the logger's,
    // and the filter, the list and the details show each.
    void buses_of_an_opened_trace_are_listed_and_filtered()
    {
        std::ofstream(file("seven.asc"), std::ios::binary) << "base hex timestamps absolute\r\n"
                                                              "0.100000 1 123 Rx d 1 01\r\n"
                                                              "0.200000 7 124 Rx d 1 02\r\n"
                                                              "0.300000 64 125 Rx d 1 03\r\n"
                                                              "0.400000 7 126 Rx d 1 04\r\n";
        dialogs->trace = file("seven.asc");
        open_action()->trigger();
        QCOMPARE(window->status_text(),
                 QStringLiteral("Opened 4 frames and 0 marker events from seven.asc."));
        QComboBox* box = window->ui().bus_box;
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items,
                 (QStringList{QStringLiteral("All buses"), QStringLiteral("CAN0"), QStringLiteral("CAN1"),
                              QStringLiteral("CAN2"), QStringLiteral("CAN6"), QStringLiteral("CAN63")}));
        box->setCurrentIndex(4);
        emit box->activated(4);
        window->ui().apply->click();
        QCOMPARE(window->model().rowCount(), 2);
        const QString bus = window->model().data(window->model().index(1, 3), Qt::DisplayRole).toString();
        QCOMPARE(bus, QStringLiteral("CAN6"));

        // A trace on the logger's buses only: the chosen bus stays as the filter holds it, and goes
        // once the filter is on all buses again.
        std::ofstream(file("one.asc"), std::ios::binary) << "base hex timestamps absolute\r\n"
                                                            "0.100000 2 123 Rx d 1 01\r\n";
        dialogs->trace = file("one.asc");
        open_action()->trigger();
        QCOMPARE(box->count(), 5);
        QCOMPARE(box->currentText(), QStringLiteral("CAN6"));
        QCOMPARE(window->model().rowCount(), 0);
        box->setCurrentIndex(0);
        window->ui().apply->click();
        QCOMPARE(window->model().rowCount(), 1);
        open_action()->trigger();
        QCOMPARE(box->count(), 4);
    }

    // An MF4 file that carries a signal database: the window asks, and loads it on yes only.
    void attached_database_is_offered()
    {
        using namespace tvr::mf4::test;
        const std::string dbc = text_of(std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc");
        HandFile mf4;
        const std::uint64_t dg = mf4.data_group(0, {HandGroup{}});
        mf4.blocks().set_link(dg, 2, mf4.dt(hand_record({1, 0.5, 0x100, 1, false, {7}}, 0, hand_size_8)));
        mf4.attachment("demo.dbc", dbc);
        std::ofstream(file("first.mf4"), std::ios::binary) << mf4.bytes();
        std::ofstream(file("second.mf4"), std::ios::binary) << mf4.bytes();
        SignalFeature& feature = *window->feature<SignalFeature>();
        for (tvr::MessageAnswer answer : {tvr::MessageAnswer::no, tvr::MessageAnswer::yes}) {
            dialogs->answers = {answer};
            const char* name = answer == tvr::MessageAnswer::yes ? "second.mf4" : "first.mf4";
            dialogs->trace = file(name);
            open_action()->trigger();
            QCOMPARE(QString::fromStdString(dialogs->shown.back().text),
                     QString::fromLatin1(name) +
                         QStringLiteral(" carries the signal database demo.dbc. Load it?"));
            QCOMPARE(feature.databases().size(), std::size_t{answer == tvr::MessageAnswer::yes ? 1u : 0u});
        }
        QCOMPARE(feature.databases().front().path.filename(), std::filesystem::path("demo.dbc"));
    }

    void the_open_dialog_starts_in_the_last_traces_folder()
    {
        QSettings().clear();
        window->restore_settings();
        QTemporaryDir folders;
        const QString a = folders.filePath(QStringLiteral("a")), b = folders.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        std::ofstream(std::filesystem::path((a + "/one.asc").toStdString()), std::ios::binary) << exported;
        std::ofstream(std::filesystem::path((b + "/two.asc").toStdString()), std::ios::binary) << exported;
        // Opened from the command line, a drop or Recent traces: the dialog starts beside it.
        window->feature<FilesFeature>()->open_trace_file(
            std::filesystem::path((a + "/one.asc").toStdString()));
        dialogs->trace.clear();
        open_action()->trigger();
        QCOMPARE(dialogs->folder, a);
        dialogs->trace = std::filesystem::path((b + "/two.asc").toStdString());
        open_action()->trigger();
        dialogs->trace.clear();
        open_action()->trigger();
        QCOMPARE(dialogs->folder, b);
        // Remembered for the next run; a folder removed since gives way to the next recent trace's.
        QVERIFY(window->close());
        window.reset();
        QVERIFY(QDir(b).removeRecursively());
        open_window();
        window->restore_settings();
        open_action()->trigger();
        QCOMPARE(dialogs->folder, a);

        // The real dialog starts there.
        QString shown;
        QTimer::singleShot(0, window.get(), [&shown] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = d->directory().absolutePath();
                d->reject();
            }
        });
        QtDialogs real;
        QVERIFY(real.choose_trace(window.get(), a).empty());
        QCOMPARE(shown, a);
    }

    void the_start_folder_falls_back_to_one_still_there()
    {
        QTemporaryDir home;
        const QByteArray saved_home = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const QString work = home.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        const QString gone = work + QStringLiteral("/logs/today");
        QCOMPARE(trace_start_folder(work, {gone + "/x.asc"}), work);
        QCOMPARE(trace_start_folder(gone, {gone + "/x.asc", work + "/y.asc"}), work); // a recent one
        QCOMPARE(trace_start_folder(gone, {gone + "/x.asc"}), work);                  // the nearest above
        QCOMPARE(trace_start_folder(QStringLiteral("/nonexistent-card/logs"), {}), QDir::homePath());
        QCOMPARE(trace_start_folder(QString(), {}), QDir::homePath());
        qputenv("HOME", saved_home);
    }

    void cancel_changes_nothing_and_capture_refuses()
    {
        open_action()->trigger();
        QCOMPARE(dialogs->asked, 1);
        QCOMPARE(window->status_text(),
                 QStringLiteral("Ready. Scan USB and select a device to capture CAN data."));

        window->ui().demo->click();
        open_action()->trigger();
        QCOMPARE(dialogs->asked, 1); // refused before the chooser opens
        QCOMPARE(dialogs->shown.back().text, std::string("Stop capture before opening a trace"));
        QVERIFY(window->engine().active());
        window->ui().stop->click();
    }
};

TVR_QTEST_SUITE(OpenTraceTest)

#include "open_trace_test.moc"
