// A trace longer than the memory limit in its own browser, read through the index: it opens at once,
// counts while it indexes, and goes to a time, finds, filters, steps through marks and plots over the
// whole trace on a thread of its own; a short trace is left to Open trace, and a file that is no
// trace is refused.
#include "core/formats/trace.h"
#include "tests/support/qtest_suites.h"
#include "ui/bigtrace/trace_browser.h"

#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>

using namespace tvr;

namespace {

constexpr int frames = 200'000;
constexpr int lone = 170'000; // the one frame of identifier 0x7EE
constexpr int marked = 90'000;

// Frames 1 ms apart on twelve identifiers, a mark on frame `marked`.
void write_trace(const std::filesystem::path& path)
{
    std::string text = "base hex timestamps absolute\r\nno internal events logged\r\n";
    char line[96];
    for (int n = 0; n < frames; ++n) {
        const double t = n / 1000.0;
        if (n == marked) {
            std::snprintf(line, sizeof line, "// NELVAR_MARKER %.6f 2\r\n", t);
            text += line;
        }
        std::snprintf(line, sizeof line, "%.6f 1 %X Rx d 2 %02X %02X\r\n", t,
                      n == lone ? 0x7EE : 0x100 + n % 12, n & 0xFF, (n >> 8) & 0xFF);
        text += line;
    }
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

class TraceBrowserTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::filesystem::path path() const
    {
        return std::filesystem::path(dir.path().toStdU16String()) / "long.asc";
    }

    static int row(TraceBrowser& browser) { return browser.list()->currentIndex().row(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        write_trace(path());
    }

    void whole_trace_work_runs_over_the_index()
    {
        std::unique_ptr<TraceBrowser> browser(open_in_browser(path(), 1000, nullptr));
        QVERIFY(browser);
        browser->setAttribute(Qt::WA_DeleteOnClose, false);
        QTRY_VERIFY_WITH_TIMEOUT(browser->trace().progress().done, 20000);
        QCOMPARE(browser->trace().size(), std::uint64_t{frames});
        QTRY_COMPARE(browser->list()->model()->rowCount(), frames);

        browser->go_to_time(QStringLiteral("100.0005"));
        QCOMPARE(row(*browser), 100'001);

        browser->find(QStringLiteral("7EE"), true);
        QTRY_COMPARE(row(*browser), lone);
        browser->find(QStringLiteral("7EE"), true);
        QTRY_VERIFY(!browser->busy());
        QCOMPARE(browser->status(), QStringLiteral("No further frame matches."));
        // Data bytes, backwards: frames 1000, 66536 and 132072 carry E8 03.
        browser->set_find_by_data(true);
        browser->find(QStringLiteral("E8 03"), false);
        QTRY_COMPARE(row(*browser), 132072);
        browser->set_find_by_data(false);

        // One row per message over the whole trace: twelve identifiers and the lone one.
        browser->show_messages(true);
        QCOMPARE(browser->messages()->rowCount(), 13);
        QCOMPARE(browser->messages()->item(0, 1)->text(), QStringLiteral("0x100"));
        QCOMPARE(browser->messages()->item(0, 2)->text(), QLocale().toString((frames + 11) / 12));
        QCOMPARE(browser->messages()->item(0, 5)->text(), QStringLiteral("12.000"));
        browser->show_messages(false);

        browser->next_marker(true); // none after 132072
        QCOMPARE(row(*browser), 132072);
        browser->next_marker(false);
        QCOMPARE(row(*browser), marked);

        browser->apply_filter(QStringLiteral("7EE, 105"));
        QTRY_VERIFY(!browser->busy());
        constexpr int passing = (frames - 5 + 11) / 12 + 1; // 0x105 is every twelfth from frame 5
        QCOMPARE(browser->shown().size(), std::uint64_t{passing});
        QCOMPARE(browser->list()->model()->rowCount(), passing);
        browser->apply_filter({});
        QCOMPARE(browser->shown().size(), std::uint64_t{frames});

        // A time range of the whole trace, written and read back.
        const std::filesystem::path out = std::filesystem::path(dir.path().toStdU16String()) / "range.log";
        browser->export_view(out, QStringLiteral("10 19.9995"));
        QTRY_VERIFY(!browser->busy());
        QVERIFY2(browser->status().startsWith(QStringLiteral("Exported 10000 frames")),
                 qPrintable(browser->status()));
        QCOMPARE(read_trace(out).frames.size(), std::size_t{10000});

        browser->plot(QStringLiteral("101 0 1"));
        QTRY_VERIFY(!browser->busy());
        QVERIFY(browser->findChild<QWidget*>(QStringLiteral("browser_plot"))->isVisibleTo(browser.get()));
    }

    void long_work_is_cancelled()
    {
        std::unique_ptr<TraceBrowser> browser(open_in_browser(path(), 1000, nullptr));
        browser->setAttribute(Qt::WA_DeleteOnClose, false);
        QTRY_VERIFY_WITH_TIMEOUT(browser->trace().progress().done, 20000);
        browser->apply_filter(QStringLiteral("105"));
        browser->cancel();
        QVERIFY(!browser->busy());
        QVERIFY(browser->status().endsWith(QStringLiteral("cancelled.")));
        QCOMPARE(browser->shown().size(), std::uint64_t{frames}); // the whole trace stays shown
    }

    void short_traces_and_other_files()
    {
        // What fits the memory is opened as before.
        QVERIFY(!open_in_browser(path(), frames * 2, nullptr));
        const std::filesystem::path other = std::filesystem::path(dir.path().toStdU16String()) / "notes.asc";
        std::ofstream(other, std::ios::binary) << std::string(3 << 20, 'x');
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, open_in_browser(other, 1000, nullptr));
    }
};

TVR_QTEST_SUITE(TraceBrowserTest)

#include "trace_browser_test.moc"
