// The main of every QTest program: runs the registered class named as the first argument (the rest
// goes to QTest); --list prints the registered classes, one a line, for the build's discovery.
#include "tests/support/qtest_suites.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tvr::test {

namespace {

std::vector<Suite>& registry()
{
    static std::vector<Suite> all;
    return all;
}

void print_names(std::FILE* to)
{
    for (const Suite& suite : registry())
        std::fprintf(to, "%s\n", suite.name.c_str());
}

} // namespace

bool register_suite(const char* name, SuiteFactory make)
{
    registry().push_back({name, make});
    return true;
}

const std::vector<Suite>& suites()
{
    return registry();
}

} // namespace tvr::test

int main(int argc, char** argv)
{
    using tvr::test::Suite;
    const auto& all = tvr::test::suites();
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        tvr::test::print_names(stdout);
        return 0;
    }
    const auto found =
        argc < 2 ? all.end()
                 : std::find_if(all.begin(), all.end(), [&](const Suite& s) { return s.name == argv[1]; });
    if (found == all.end()) {
        if (argc < 2)
            std::fprintf(stderr, "usage: %s <test class> [QTest options]; the classes:\n", argv[0]);
        else
            std::fprintf(stderr, "unknown test class %s; the classes:\n", argv[1]);
        tvr::test::print_names(stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Settings go to a folder of this run, never to the user's own.
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("tracelet-tests"));
    const std::unique_ptr<QObject> suite = found->make();
    argv[1] = argv[0];
    return QTest::qExec(suite.get(), argc - 1, argv + 1);
}
