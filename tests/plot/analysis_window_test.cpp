// Analysis in the window: the Statistics panel under the plot over an opened trace with a database
// signal plotted, the bus load line and the per-bus table with a bit rate typed in (and kept for the
// next run), the bus load lanes, and File > Compare with... against a second trace with an overlay.
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/analysis/analysis_feature.h"
#include "ui/analysis/compare_dialog.h"
#include "ui/analysis/stats_panel.h"
#include "ui/files/files_feature.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

using namespace tvr;

namespace {

struct ChoosingDialogs : FakeDialogs {
    std::filesystem::path trace; // what "Compare with..." is answered with
    std::filesystem::path choose_trace(QWidget*, const QString&) override { return trace; }
};

// 0x600 on bus 1 every 100 ms for 2 s with a counter in byte 1 (`step` a frame), 0x601 on bus 2
// every 200 ms; the second trace starts `delay` seconds later.
void write_trace(const std::filesystem::path& path, int step, double delay = 0)
{
    std::ofstream out(path, std::ios::binary);
    out << "base hex timestamps absolute\r\nno internal events logged\r\n";
    char line[96];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(line, sizeof line, "%.6f 1 600 Rx d 2 00 %02X\r\n", delay + i * 0.1, (i * step) & 0xFF);
        out << line;
        if (i % 2 == 0) {
            std::snprintf(line, sizeof line, "%.6f 2 601 Rx d 1 55\r\n", delay + i * 0.1 + 0.05);
            out << line;
        }
    }
}

void write_dbc(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "VERSION \"\"\n\nBU_: ECU\n\nBO_ 1536 Demo600: 2 ECU\n"
           " SG_ Counter : 8|8@1+ (1,0) [0|255] \"\" Vector__XXX\n";
}

QString cell(QTableWidget* t, int row, int column)
{
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

} // namespace

class AnalysisWindowTest : public QObject {
    Q_OBJECT

    ChoosingDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir dir;
    std::filesystem::path folder;

    MainWindow& w() { return *window; }
    AnalysisFeature& analysis() { return *w().feature<AnalysisFeature>(); }

private slots:
    void init()
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>(dialogs);
        window->tick_timer().stop();
        window->resize(1260, 900);
        window->show();
        folder = std::filesystem::path(dir.path().toStdString());
        write_dbc(folder / "demo.dbc");
        write_trace(folder / "good.asc", 1);
        w().feature<SignalFeature>()->load({folder / "demo.dbc"}, std::nullopt);
        w().feature<FilesFeature>()->open_trace_file(folder / "good.asc");
        // The Counter of the first row's message (0x600 on bus 0).
        for (std::size_t r = 0; r < w().engine().row_count(); ++r)
            if (w().engine().store()[w().engine().row_at(static_cast<unsigned>(r)).frame].id == 0x600)
                w().feature<PlotFeature>()->plot_message_signals(static_cast<int>(r), 0);
    }
    void cleanup()
    {
        window->engine().capture().saved();
        window.reset();
    }

    void statistics_panel_shows_signal_message_and_buses()
    {
        QToolButton* button = w().findChild<QToolButton*>(QStringLiteral("plot_statistics"));
        QVERIFY(button);
        QVERIFY(!analysis().panel().isVisible());
        button->click();
        QVERIFY(analysis().panel().isVisible());
        QTableWidget* s = analysis().panel().signal_table();
        QCOMPARE(s->rowCount(), 1);
        QCOMPARE(cell(s, 0, 1), QStringLiteral("20"));
        QCOMPARE(cell(s, 0, 4), QStringLiteral("19"));
        QTableWidget* m = analysis().panel().message_table();
        QCOMPARE(cell(m, 0, 1), QStringLiteral("20"));
        QCOMPARE(cell(m, 0, 4), QStringLiteral("100"));
        QTableWidget* b = analysis().panel().bus_table();
        QCOMPARE(b->rowCount(), 2);
        QCOMPARE(cell(b, 0, 0), QStringLiteral("CAN0"));
        QCOMPARE(cell(b, 0, 1), QStringLiteral("20"));
        QCOMPARE(cell(b, 1, 1), QStringLiteral("10"));
        QVERIFY2(analysis().bus_load_line().text().startsWith(QStringLiteral("Bus load: CAN0 ")),
                 qPrintable(analysis().bus_load_line().text()));

        // A bit rate typed into the table: CAN0 at 250 kbit/s takes twice the share of the bus.
        const double before = analysis().bus_load().summary(0).load;
        b->item(0, 7)->setText(QStringLiteral("250k"));
        QCOMPARE(analysis().bus_load().rates().lanes[0].nominal, 250'000u);
        QCOMPARE(analysis().bus_load().summary(0).load, 2 * before);
        b->item(0, 7)->setText(QStringLiteral("fast"));
        QVERIFY(!dialogs.shown.empty());
        QCOMPARE(analysis().bus_load().rates().lanes[0].nominal, 250'000u);
        QSettings settings;
        analysis().save_settings(settings);
        BusRates kept;
        set_bus_rate(kept, "CAN0=" + settings.value("analysis/bit_rate/CAN0").toString().toStdString());
        QCOMPARE(kept.lanes[0].nominal, 250'000u);

        // A click on the maximum's time puts the plot's cursor there.
        s->cellClicked(0, 5);
        QCOMPARE(w().feature<PlotFeature>()->panel().view().cursor(), std::optional<double>(1.9));
    }

    void bus_load_lanes_join_the_plot()
    {
        analysis().plot_bus_load();
        analysis().plot_bus_load(); // again: the lanes are replaced, not doubled
        const PlotFeed& feed = w().feature<PlotFeature>()->panel().feed();
        QCOMPARE(feed.size(), std::size_t{3});
        QCOMPARE(feed.signal(1).name, std::string("Bus load CAN0"));
        QVERIFY(feed.external(2));
        QVERIFY(feed.series(1).size() >= 2);
        QVERIFY(feed.series(1).at(0).value > 0);
    }

    void compare_with_finds_the_differences_and_overlays()
    {
        write_trace(folder / "bad.asc", 2, 0.5);
        dialogs.trace = folder / "bad.asc";
        w().findChild<QAction*>(QStringLiteral("compare_with"))->trigger();
        CompareDialog* dialog = analysis().compare_dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->wait(10'000));
        QVERIFY2(dialog->text().contains(QStringLiteral("Demo600.Counter: 0 to 19 in A, 0 to 38 in B")),
                 qPrintable(dialog->text()));
        QVERIFY(dialog->find_offset(QStringLiteral("0x600")));
        QCOMPARE(dialog->offset_box()->value(), -0.5);
        dialog->overlay(0);
        const PlotFeed& feed = w().feature<PlotFeature>()->panel().feed();
        QCOMPARE(feed.size(), std::size_t{2});
        QCOMPARE(feed.series(1).size(), std::size_t{20});
        QCOMPARE(feed.series(1).at(1).value, 2.0);
        QCOMPARE(feed.series(1).at(1).time, 0.1);
    }
};

TVR_QTEST_SUITE(AnalysisWindowTest)
#include "analysis_window_test.moc"
