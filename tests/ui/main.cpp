// Runs one test class of the window, named as the first argument; the rest goes to QTest.
#include "tests/ui/suites.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Settings go to a folder of this run, never to the user's own.
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("tracelet-tests"));
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: ui_tests "
            "<CellTextTest|WindowTest|ListScaleTest|OpenTraceTest|SafeguardTest|LongSessionTest|SignalsTest> "
            "[QTest options]\n");
        return 2;
    }
    std::unique_ptr<QObject> suite;
    if (std::strcmp(argv[1], "CellTextTest") == 0)
        suite = make_cell_text_test();
    else if (std::strcmp(argv[1], "WindowTest") == 0)
        suite = make_window_test();
    else if (std::strcmp(argv[1], "ListScaleTest") == 0)
        suite = make_list_scale_test();
    else if (std::strcmp(argv[1], "LongSessionTest") == 0)
        suite = make_long_session_test();
    else if (std::strcmp(argv[1], "OpenTraceTest") == 0)
        suite = make_open_trace_test();
    else if (std::strcmp(argv[1], "SafeguardTest") == 0)
        suite = make_safeguard_test();
    else if (std::strcmp(argv[1], "SignalsTest") == 0)
        suite = make_signals_test();
    if (!suite) {
        std::fprintf(stderr, "unknown test class %s\n", argv[1]);
        return 2;
    }
    argv[1] = argv[0];
    return QTest::qExec(suite.get(), argc - 1, argv + 1);
}
