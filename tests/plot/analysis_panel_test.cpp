// The analysis panel under the plot and the comparison dialog, offscreen: figures over the whole
// trace, the shown range and between cursors, clickable times, the copied and exported text, and a
// comparison read from a file on a worker thread.
#include "core/formats/asc/asc_lines.h"
#include "tests/support/qtest_suites.h"
#include "ui/analysis/compare_dialog.h"
#include "ui/analysis/overlay.h"
#include "ui/analysis/stats_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

using namespace tvr;

namespace {

// 0x100 every 10 ms for 1 s with byte 0 = i % 50 (a saw from 0 to 49), and a 100 ms gap after the frame at
// 0.5 s.
std::vector<Frame> saw_frames()
{
    std::vector<Frame> frames;
    std::uint64_t t = 0;
    for (int i = 0; i < 100; ++i) {
        Frame f{};
        f.id = 0x100;
        f.length = 8;
        f.data[0] = static_cast<std::uint8_t>(i % 50);
        f.time = t;
        frames.push_back(f);
        t += i == 50 ? 100 : 10;
    }
    return frames;
}

PlotSignal byte0()
{
    PlotSignal s;
    s.name = "Saw";
    s.unit = "V";
    s.definition = 0x100;
    s.value = [](const Frame& f) -> std::optional<double> { return f.data[0]; };
    return s;
}

QString cell(QTableWidget* t, int row, int column)
{
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

} // namespace

class AnalysisPanelTest : public QObject {
    Q_OBJECT
private slots:
    void figures_follow_the_chosen_range()
    {
        const std::vector<Frame> frames = saw_frames();
        PlotFeed feed;
        feed.add(byte0());
        feed.rebuild(frames, 1000);
        VectorFrames source(frames, {}, 1000);
        StatsPanel::Inputs in{&feed, &source, {0.2, 0.4}, 0.0, 0.095};
        StatsPanel panel([&] { return in; });
        panel.refresh();
        QTableWidget* s = panel.signal_table();
        QCOMPARE(s->rowCount(), 1);
        QCOMPARE(cell(s, 0, 1), QStringLiteral("100"));
        QCOMPARE(cell(s, 0, 2), QStringLiteral("0"));
        QCOMPARE(cell(s, 0, 4), QStringLiteral("49"));
        QCOMPARE(cell(s, 0, 5), QStringLiteral("0.490000"));
        QTableWidget* m = panel.message_table();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(cell(m, 0, 1), QStringLiteral("100"));
        QCOMPARE(cell(m, 0, 7), QStringLiteral("1"));
        QVERIFY(cell(m, 0, 8).startsWith(QStringLiteral("0.500000 s (100 ms)")));
        QTableWidget* g = panel.gap_table();
        QCOMPARE(g->rowCount(), 1);
        QCOMPARE(cell(g, 0, 1), QStringLiteral("0.500000"));
        QCOMPARE(cell(g, 0, 2), QStringLiteral("100"));

        // Shown range 0.2 s to 0.4 s: values 20 to 40, 21 points; between the cursors 0 to 0.095 s.
        panel.set_span(StatsPanel::Span::visible);
        QCOMPARE(cell(s, 0, 1), QStringLiteral("21"));
        QCOMPARE(cell(s, 0, 2), QStringLiteral("20"));
        QCOMPARE(cell(s, 0, 6), QStringLiteral("30"));
        panel.set_span(StatsPanel::Span::cursors);
        QCOMPARE(cell(s, 0, 1), QStringLiteral("10"));
        // 0..9, each held 10 ms, the last until the cursor at 95 ms: 0.45 - 0.09 + 0.045.
        QCOMPARE(cell(s, 0, 9), QStringLiteral("0.405"));
        panel.set_threshold(4.5);
        QCOMPARE(cell(s, 0, 12), QStringLiteral("0.045")); // 5..9 above: 40 ms and the last 5 ms

        QSignalSpy chosen(&panel, &StatsPanel::time_chosen);
        panel.set_span(StatsPanel::Span::whole);
        s->cellClicked(0, 5);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.front().front().toDouble(), 0.49);
        m->cellClicked(0, 8);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.back().front().toDouble(), 0.5);
        g->cellClicked(0, 1);
        QCOMPARE(chosen.size(), 3);
        QCOMPARE(chosen.back().front().toDouble(), 0.5);

        QVERIFY(panel.table_text().startsWith(QStringLiteral("Signal\tCount\tMinimum")));
        const std::string csv = panel.csv();
        QVERIFY(csv.find("Saw,V,100,0,0,49,0.49,") != std::string::npos);
        QVERIFY(csv.find("\n100,100,") != std::string::npos);
    }

    void bus_load_line_names_each_bus()
    {
        BusLoadMeter meter;
        Frame f{};
        for (int i = 0; i < 1000; ++i)
            meter.add(f, i * 0.001);
        meter.add_error_frame(0, 0.5);
        const QString text = bus_load_text(meter);
        QVERIFY2(text.startsWith(QStringLiteral("Bus load: CAN0 10.6 % 1001/s 1.0 errors/s")),
                 qPrintable(text));
        QCOMPARE(bus_load_text(BusLoadMeter()), QString());
        // Now: the newest whole second, 0 to 1 s: 1000 frames and the error frame.
        for (int i = 0; i < 10; ++i)
            meter.add(f, 1.0 + i * 0.1);
        QVERIFY2(bus_load_text(meter, true)
                     .startsWith(QStringLiteral("Bus load now: CAN0 10.6 % 1000/s 1.0 errors/s")),
                 qPrintable(bus_load_text(meter, true)));
    }

    void comparison_reads_the_other_trace_on_a_worker()
    {
        std::vector<Frame> frames = saw_frames();
        VectorFrames source(frames, {}, 1000);
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("other.asc")).toStdString();
        {
            std::string text(asc_header_lines);
            for (Frame f : frames) {
                f.data[0] = 7; // constant in B
                f.time += 250; // and B starts 250 ms later
                append_asc(text, f, 1000);
            }
            std::ofstream(path, std::ios::binary) << text;
        }
        CompareDialog dialog(source, nullptr);
        dialog.start(path);
        QVERIFY(dialog.wait(10'000));
        QCOMPARE(dialog.differences().size(), std::size_t{1});
        QVERIFY2(dialog.text().contains(QStringLiteral("byte 0: changing bits 3F in A, constant 07 in B")),
                 qPrintable(dialog.text()));
        QVERIFY(dialog.csv().find("bits,1,100,,,0,100,100,,,3F,00,") != std::string::npos);

        // B's byte 0 laid over the plot, lined up on the first 0x100 frame of each; the capture's frames
        // appended later do not feed it, and a rebuild from them leaves it alone.
        PlotFeed feed;
        feed.add(byte0());
        feed.rebuild(frames, 1000);
        int redrawn = 0;
        dialog.set_plot(&feed, [&](PlotSignal s, PlotSeries points) {
            feed.add_points(std::move(s), std::move(points));
            ++redrawn;
        });
        QVERIFY(!dialog.find_offset(QStringLiteral("0x999")));
        QVERIFY(dialog.status()->text().contains(QStringLiteral("No frame matches 0x999")));
        // The frame with byte 0 at 0x05 is at 50 ms in A; B's byte 0 is always 07.
        QVERIFY(!dialog.find_offset(QStringLiteral("0x100 05")));
        QVERIFY(!dialog.find_offset(QStringLiteral("0x100 5G")));
        QVERIFY(dialog.status()->text().contains(QStringLiteral("5G")));
        QVERIFY(dialog.find_offset(QStringLiteral("0x100 07")));
        QCOMPARE(dialog.offset_box()->value(), 0.07 - 0.25);
        QVERIFY(dialog.find_offset(QStringLiteral("0x100")));
        QCOMPARE(dialog.offset_box()->value(), -0.25);
        dialog.overlay(0);
        QCOMPARE(redrawn, 1);
        QCOMPARE(feed.size(), std::size_t{2});
        QVERIFY(feed.external(1));
        QCOMPARE(feed.signal(1).name, std::string("B: Saw (-0.25 s)"));
        QCOMPARE(feed.series(1).size(), std::size_t{100});
        QCOMPARE(feed.series(1).at(0).time, 0.0);
        QCOMPARE(feed.series(1).at(0).value, 7.0);
        feed.rebuild(frames, 1000);
        feed.append(std::span<const Frame>(frames.data(), 10), 1000);
        QCOMPARE(feed.series(1).size(), std::size_t{100});
        QCOMPARE(feed.series(0).size(), std::size_t{110});

        dialog.start(dir.filePath(QStringLiteral("missing.asc")).toStdString());
        QVERIFY(dialog.wait(10'000));
        QVERIFY2(dialog.text().startsWith(QStringLiteral("Cannot open trace missing.asc")),
                 qPrintable(dialog.text()));
    }
};

TVR_QTEST_SUITE(AnalysisPanelTest)
#include "analysis_panel_test.moc"
