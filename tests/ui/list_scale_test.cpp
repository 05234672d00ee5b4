// The list must stay cheap with a million rows: a paint asks only for the cells it shows.
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/list/frame_table.h"
#include "ui/shell/main_window.h"

#include <QCheckBox>
#include <QTableView>
#include <QTest>

using namespace tvr;

class ListScaleTest : public QObject {
    Q_OBJECT
private slots:
    void million_rows_paint_only_visible_cells()
    {
        FakeDialogs dialogs;
        MainWindow window(dialogs);
        window.tick_timer().stop();
        window.resize(1260, 820);
        window.show();
        window.ui().scroll_log->click();
        Engine& engine = window.engine();
        // Follow latest follows a running capture.
        engine.start_capture(true);
        {
            std::vector<Frame> frames;
            frames.reserve(1'000'000);
            for (std::uint32_t n = 0; n < 1'000'000; ++n)
                frames.push_back(demo_frame(n, 4000, false));
            engine.capture().hand_over().queue(frames);
        }
        engine.collect();
        QCOMPARE(window.model().rowCount(), 1'000'000);
        window.model().clear_cells_asked();
        window.ui().grid->viewport()->grab();
        const auto asked = window.model().cells_asked();
        QVERIFY2(asked > 0 && asked < 5000, qPrintable(QString::number(asked)));
        // The newest row is in view (Follow latest).
        QTableView* grid = window.ui().grid;
        QCOMPARE(grid->rowAt(grid->viewport()->height() - 2), 999'999);
        // Typing into the list searches nothing: no scan of a million rows, no jump to a row.
        window.model().clear_cells_asked();
        QTest::keyClicks(grid, QStringLiteral("x2"));
        QVERIFY2(window.model().cells_asked() < 5000,
                 qPrintable(QString::number(window.model().cells_asked())));
        QVERIFY(!grid->selectionModel()->hasSelection());

        // Leaving the log for the latest-per-message list, and clearing, drop the rows at once.
        window.ui().scroll_log->click();
        QCOMPARE(window.model().rowCount(), 24);
        window.ui().scroll_log->click();
        QCOMPARE(window.model().rowCount(), 1'000'000);
        engine.stop_capture();
        engine.reset();
        QCOMPARE(window.model().rowCount(), 0);
        window.ui().grid->viewport()->grab();
    }
};

TVR_QTEST_SUITE(ListScaleTest)

#include "list_scale_test.moc"
