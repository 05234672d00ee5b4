// The window for long sessions, driven as a user would: status lines in view on small and scaled
// screens, columns, Follow latest that gives way, find and go to, filter ergonomics, copy, files,
// settings across a restart, themes and keys.
#include "engine/capture.h"
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/copy/copy.h"
#include "ui/copy/copy_feature.h"
#include "ui/files/files_feature.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/list/frame_table.h"
#include "ui/shell/canvas.h"
#include "ui/shell/main_window.h"
#include "ui/shell/status_lines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <fstream>

using namespace tvr;

namespace {

struct ManualClock : Clock {
    time_point at{std::chrono::seconds(1000)};
    time_point now() const override { return at; }
};

QString cell(MainWindow& w, int row, Column column)
{
    return w.model().data(w.model().index(row, section(column)), Qt::DisplayRole).toString();
}

void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

int selected_row(MainWindow& w)
{
    const QModelIndexList rows = w.ui().grid->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

bool last_row_shown(MainWindow& w)
{
    QTableView* g = w.ui().grid;
    return g->rowAt(g->viewport()->height() - 2) == w.model().rowCount() - 1;
}

double contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

class LongSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> dialogs;
    ManualClock clock;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir dir;

    MainWindow& w() { return *window; }
    const Controls& k() { return window->ui(); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
    }
    void open_window()
    {
        window = std::make_unique<MainWindow>(*dialogs, clock);
        window->tick_timer().stop();
        window->resize(1260, 820);
        window->restore_settings();
        window->show();
        QApplication::processEvents();
    }
    // Closes the window as the user does (settings are written) and starts the program again.
    void restart()
    {
        QVERIFY(window->close());
        window.reset();
        open_window();
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // A demo capture of n ticks in the scroll log, still running.
    void demo_log(int n)
    {
        k().scroll_log->click();
        k().demo->click();
        ticks(n);
    }

private slots:
    void init()
    {
        QSettings().clear();
        dialogs = std::make_unique<FakeDialogs>();
        open_window();
    }
    void cleanup()
    {
        window->engine().capture().saved();
        window.reset();
        dialogs.reset();
    }

    void status_lines_stay_in_view_on_small_and_scaled_screens()
    {
        // 1366 x 768 with a taskbar, 2560 x 1440 at 200 % (1280 x 680 logical) and the smallest window.
        for (QSize screen : {QSize(1366, 728), QSize(1280, 680), QSize(667, 445)}) {
            w().resize(MainWindow::initial_size(screen));
            QApplication::processEvents();
            StatusLines& lines = w().status_lines();
            QVERIFY(lines.isVisible());
            const QRect at(lines.mapTo(&w(), QPoint(0, 0)), lines.size());
            QVERIFY2(w().rect().contains(at),
                     qPrintable(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())));
            QCOMPARE(lines.height(), status_lines_height);
            // On the two real screens the list is whole without scrolling the window.
            if (screen.height() >= 680)
                QCOMPARE(w().scroll_area().verticalScrollBar()->maximum(), 0);
        }
        w().engine().set_status("Capture failed: device removed");
        w().repaint();
        const QImage shot = w().status_lines().grab().toImage();
        QVERIFY(!shot.isNull());
    }

    void columns_hidden_moved_and_remembered_per_protocol()
    {
        QHeaderView* header = k().grid->horizontalHeader();
        // Right-click on the header offers the columns of the set; unticking hides one.
        QMenu* menu = w().actions().columns;
        emit menu->aboutToShow();
        QAction* ext = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Ext"))
                ext = a;
        QVERIFY(ext && ext->isChecked());
        ext->trigger();
        QVERIFY(header->isSectionHidden(section(Column::ext)));
        // Dragging State to the front.
        header->moveSection(header->visualIndex(section(Column::state)), 0);
        QCOMPARE(header->logicalIndex(0), section(Column::state));
        restart();
        header = k().grid->horizontalHeader();
        QVERIFY(header->isSectionHidden(section(Column::ext)));
        QCOMPARE(header->logicalIndex(0), section(Column::state));
        // The LIN set has its own arrangement; CAN's comes back with CAN.
        choose(k().protocol_box, 1);
        QCOMPARE(header->logicalIndex(0), section(Column::number));
        choose(k().protocol_box, 0);
        QCOMPARE(header->logicalIndex(0), section(Column::state));
        w().reset_columns();
        QVERIFY(!header->isSectionHidden(section(Column::ext)));
        QCOMPARE(header->logicalIndex(0), section(Column::number));
    }

    void follow_latest_gives_way_to_the_user()
    {
        demo_log(40);
        QVERIFY(last_row_shown(w()));
        // Page Up during the capture moves up and stays there while frames arrive.
        w().activateWindow();
        k().grid->setFocus();
        QTest::keyClick(k().grid, Qt::Key_PageUp);
        QTest::keyClick(k().grid, Qt::Key_PageUp);
        const int top = k().grid->rowAt(0);
        QVERIFY(top < w().model().rowCount() - 20);
        ticks(3);
        QCOMPARE(k().grid->rowAt(0), top);
        QVERIFY(!last_row_shown(w()));
        // The summary says that it waits.
        QVERIFY(w().follow_paused());
        QVERIFY(w().summary_text().contains(QStringLiteral("Follow latest paused")));
        // End resumes following.
        QTest::keyClick(k().grid, Qt::Key_End);
        QVERIFY(!w().summary_text().contains(QStringLiteral("paused")));
        ticks(1);
        QVERIFY(last_row_shown(w()));
        // Selecting a row holds the list; scrolling back to the end resumes.
        k().grid->selectRow(5);
        ticks(2);
        QVERIFY(!last_row_shown(w()));
        QScrollBar* bar = k().grid->verticalScrollBar();
        bar->setValue(bar->maximum());
        ticks(1);
        QVERIFY(last_row_shown(w()));
        // After Stop nothing jumps: not the data format, not a marker.
        k().stop->click();
        k().grid->clearSelection();
        k().grid->scrollToTop();
        choose(k().format_box, 1);
        k().mark[0]->click();
        QCOMPARE(k().grid->rowAt(0), 0);
    }

    void find_go_to_and_markers()
    {
        demo_log(20);
        w().engine().add_marker(2);
        ticks(20);
        k().stop->click();
        w().activateWindow();
        k().grid->setFocus();
        // Ctrl+F opens the bar with the focus in its text box.
        QTest::keyClick(k().grid, Qt::Key_F, Qt::ControlModifier);
        const FindControls& f = w().feature<FindFeature>()->bar().ui();
        QVERIFY(w().feature<FindFeature>()->bar().isVisible());
        QCOMPARE(QApplication::focusWidget(), f.text);
        QTest::keyClicks(f.text, QStringLiteral("0x605"));
        QTest::keyClick(f.text, Qt::Key_Return);
        const int first = selected_row(w());
        QVERIFY(first >= 0);
        QCOMPARE(cell(w(), first, Column::id), QStringLiteral("0x605"));
        QTest::keyClick(k().grid, Qt::Key_F3);
        const int second = selected_row(w());
        QVERIFY(second > first);
        QCOMPARE(cell(w(), second, Column::id), QStringLiteral("0x605"));
        QTest::keyClick(k().grid, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selected_row(w()), first);
        // Data bytes with a wildcard: the first demo frame of 0x600 begins 00 17.
        choose(f.by, 2);
        f.text->setText(QStringLiteral("00 1?"));
        f.next->click();
        QVERIFY(cell(w(), selected_row(w()), Column::data).startsWith(QStringLiteral("00 1")));
        f.text->setText(QStringLiteral("0G"));
        f.next->click();
        QVERIFY(f.message->text().contains(QStringLiteral("\"0G\"")));
        // Message names need a database: offered once a name hook is set.
        QVERIFY(!qobject_cast<QStandardItemModel*>(f.by->model())->item(1)->isEnabled());
        w().set_message_names([](const Frame& frame) {
            return frame.id == 0x60A ? std::string("BrakeStatus") : std::string();
        });
        choose(f.by, 1);
        f.text->setText(QStringLiteral("brake"));
        f.next->click();
        QCOMPARE(cell(w(), selected_row(w()), Column::id), QStringLiteral("0x60A"));

        // Ctrl+G: the first row at or after the time.
        QTest::keyClick(k().grid, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.time);
        QTest::keyClicks(f.time, QStringLiteral("2.1"));
        QTest::keyClick(f.time, Qt::Key_Return);
        const int at = selected_row(w());
        QVERIFY(cell(w(), at, Column::time).toDouble() >= 2.1);
        QVERIFY(cell(w(), at - 1, Column::time).toDouble() < 2.1);

        // F2 and Shift+F2 step to the marked frame from either side.
        k().grid->selectRow(0);
        QTest::keyClick(k().grid, Qt::Key_F2);
        const int marked = selected_row(w());
        QCOMPARE(cell(w(), marked, Column::markers), QStringLiteral("2 "));
        QTest::keyClick(k().grid, Qt::Key_F2);
        QCOMPARE(selected_row(w()), marked);
        QVERIFY(f.message->text().startsWith(QStringLiteral("No marker")));
        k().grid->selectRow(w().model().rowCount() - 1);
        QTest::keyClick(k().grid, Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(selected_row(w()), marked);

        // Times relative to the marked frame.
        QTest::keyClick(k().grid, Qt::Key_T, Qt::ControlModifier);
        QHeaderView* header = k().grid->horizontalHeader();
        QVERIFY(!header->isSectionHidden(section(Column::relative_time)));
        QCOMPARE(header->visualIndex(section(Column::relative_time)),
                 header->visualIndex(section(Column::time)) + 1);
        QCOMPARE(cell(w(), marked, Column::relative_time), QStringLiteral("0.000"));
        QVERIFY(cell(w(), marked - 24, Column::relative_time).startsWith(QLatin1Char('-')));
        QCOMPARE(cell(w(), marked + 24, Column::relative_time), QStringLiteral("0.200"));
        action("absolute_time")->trigger();
        QVERIFY(header->isSectionHidden(section(Column::relative_time)));
    }

    void filter_return_pending_ranges_and_errors()
    {
        k().demo->click();
        ticks(2);
        w().activateWindow();
        k().include_box->setFocus();
        QTest::keyClicks(k().include_box, QStringLiteral("600-602"));
        // Typed, not applied: the box and Apply say so.
        QVERIFY(k().include_box->property("pending").toBool());
        QVERIFY(k().apply->property("pending").toBool());
        QCOMPARE(w().model().rowCount(), 24);
        QTest::keyClick(k().include_box, Qt::Key_Return);
        QCOMPARE(k().include_box->text(), QStringLiteral("0x600-0x602"));
        QVERIFY(!k().include_box->property("pending").toBool() && !k().apply->property("pending").toBool());
        QCOMPARE(w().model().rowCount(), 6); // three identifiers on two buses
        QVERIFY2(w().summary_text().startsWith(QStringLiteral("48 frames (12 pass filter) / 24 IDs")),
                 qPrintable(w().summary_text()));
        // A filter of identifiers the capture does not have hides everything, and the summary says so.
        k().include_box->setText(QStringLiteral("0x700"));
        QTest::keyClick(k().include_box, Qt::Key_Return);
        QVERIFY2(w().summary_text().startsWith(QStringLiteral("48 frames (the filter hides every frame) / ")),
                 qPrintable(w().summary_text()));
        k().include_box->setText(QStringLiteral("600-602"));
        QTest::keyClick(k().include_box, Qt::Key_Return);
        choose(k().bus_box, 1);
        QVERIFY(k().apply->property("pending").toBool());
        // A wrong token is named with its box, and selected there.
        k().exclude_box->setText(QStringLiteral("0x601, 0x6G0"));
        QTest::keyClick(k().exclude_box, Qt::Key_Return);
        QCOMPARE(dialogs->shown.back().text,
                 std::string("EXCLUDE IDs \"0x6G0\": Invalid ID filter: use hexadecimal digits or ?"));
        QCOMPARE(k().exclude_box->selectedText(), QStringLiteral("0x6G0"));
        QCOMPARE(w().model().rowCount(), 6);
        k().stop->click();
    }

    void copy_rows_as_shown_and_frame_details()
    {
        demo_log(2);
        k().stop->click();
        w().set_column_hidden(Column::markers, true);
        QTableView* grid = k().grid;
        grid->selectRow(1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid->visualRect(w().model().index(3, 0)).center());
        w().activateWindow();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines =
            QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // header and rows 2 to 4
        const QStringList header = lines[0].split(QLatin1Char('\t'));
        QCOMPARE(header.mid(0, 5), QStringList({"#", "Time (s)", "ArbId", "Bus", "Len"}));
        QVERIFY(!header.contains(QStringLiteral("Markers")) && !header.contains(QStringLiteral("PID")));
        const QStringList row = lines[1].split(QLatin1Char('\t'));
        QCOMPARE(row.size(), header.size());
        QCOMPARE(row[0], QStringLiteral("2"));
        QCOMPARE(row[header.indexOf(QStringLiteral("Data"))], cell(w(), 1, Column::data));
        QCOMPARE(lines[3].split(QLatin1Char('\t'))[0], QStringLiteral("4"));
        // The details of the current frame.
        grid->selectRow(0);
        action("copy_details")->trigger();
        QVERIFY(QApplication::clipboard()->text().startsWith(
            QStringLiteral("CAN0   ID 0x600   0.000 s\n8 bytes")));
    }

    void a_long_copy_shows_progress_and_esc_leaves_the_clipboard()
    {
        k().scroll_log->click();
        Engine& e = w().engine();
        e.start_capture(true);
        std::vector<Frame> frames;
        for (std::uint32_t n = 0; n < 5000; ++n)
            frames.push_back(demo_frame(n, 4000, false));
        e.capture().hand_over().queue(frames);
        e.capture().continue_demo_at(5000);
        e.collect();
        ticks(1);
        CopyFeature& copy = *w().feature<CopyFeature>();
        copy.set_slice_rows(400);
        QTableView* grid = k().grid;
        grid->selectAll();
        const int rows = w().model().rowCount();
        QVERIFY(rows > 5000);
        const QString whole = selected_rows_text(*grid); // in one go, as a short selection is copied
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // While the copy runs: a busy cursor, a progress box, the capture's ticks wait; Esc cancels.
        bool busy = false, boxed = false, held = false;
        QTimer::singleShot(0, &w(), [&] {
            busy =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            QProgressDialog* box = copy.progress();
            boxed = box && box->maximum() == rows && box->value() > 0 && box->value() < rows;
            const std::size_t before = e.store().size();
            w().tick();
            held = e.store().size() == before;
            if (box) {
                box->show();
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(busy && boxed && held);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(w().status_text(),
                 QStringLiteral("Copy of %1 rows cancelled; the clipboard is unchanged").arg(rows));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!copy.progress());

        // Left to run, it gives the same text as the copy in one go, byte for byte.
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->text() == whole);
        QCOMPARE(w().status_text(), QStringLiteral("Copied %1 rows").arg(rows));
        const std::size_t before = e.store().size();
        ticks(1);
        QVERIFY(e.store().size() > before); // the ticks run again
    }

    void files_from_anywhere_and_recent()
    {
        QCOMPARE(trace_arguments({"nelvar-tracelet", "a.asc", "-style", "--", "-b.asc"}),
                 QStringList({"a.asc", "-b.asc"}));
        QStringList recent;
        for (int i = 0; i < 10; ++i)
            recent = with_recent(recent, dir.filePath(QStringLiteral("t%1.asc").arg(i)));
        recent = with_recent(recent, dir.filePath(QStringLiteral("t5.asc")));
        QCOMPARE(recent.size(), 8);
        QCOMPARE(recent.front(), dir.filePath(QStringLiteral("t5.asc")));
        QCOMPARE(recent.count(dir.filePath(QStringLiteral("t5.asc"))), 1);

        // A trace made by the program, dropped on the window.
        k().demo->click();
        ticks(1);
        k().stop->click();
        dialogs->chosen = std::filesystem::path(dir.filePath(QStringLiteral("drop.asc")).toStdString());
        k().export_asc->click();
        k().clear->click();
        QCOMPARE(w().engine().store().size(), std::size_t{0});
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("drop.asc")))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w(), &drop);
        QCOMPARE(w().engine().store().size(), std::size_t{24});
        QCOMPARE(w().feature<FilesFeature>()->recent_files(),
                 QStringList{dir.filePath(QStringLiteral("drop.asc"))});
        // The recent list survives a restart and opens its entry.
        restart();
        QMenu* menu = w().feature<FilesFeature>()->recent_menu();
        QVERIFY(menu->isEnabled());
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().front()->trigger();
        QCOMPARE(w().engine().store().size(), std::size_t{24});
        QVERIFY(w().status_text().startsWith(QStringLiteral("Opened 24 frames")));
    }

    void a_dropped_folder_opens_its_recording_or_says_why()
    {
        auto drop_folder = [&](const QString& folder) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(folder)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w(), &drop);
        };
        const std::string header =
            "base hex timestamps absolute\r\nno internal events logged\r\n"
            "// Nelvar continuous recording; session timestamps retained across parts\r\n";
        QTemporaryDir folder;
        auto part = [&](const char* name, const char* line) {
            std::ofstream(folder.filePath(QString::fromLatin1(name)).toStdString(), std::ios::binary)
                << header << line;
        };
        const QString name = QFileInfo(folder.path()).fileName();
        drop_folder(folder.path());
        QCOMPARE(
            w().status_text(),
            QStringLiteral("The folder %1 holds no recording parts: drop a trace file, or the folder of one "
                           "recording")
                .arg(name));
        part("rec_0001.asc", "0.000000 1 1 Rx d 0 \r\n");
        part("rec_0002.asc", "1.000000 1 2 Rx d 0 \r\n");
        drop_folder(folder.path());
        QCOMPARE(w().status_text(),
                 QStringLiteral("Opened 2 frames and 0 marker events from 2 recording parts, "
                                "rec_0001.asc to rec_0002.asc."));
        QCOMPARE(w().feature<FilesFeature>()->recent_files(),
                 QStringList{folder.filePath(QStringLiteral("rec_0001.asc"))});
        part("bench_0004.asc", "0.000000 1 1 Rx d 0 \r\n");
        drop_folder(folder.path());
        QCOMPARE(w().status_text(),
                 QStringLiteral("The folder %1 holds 2 recordings (bench_0004.asc, rec_0001.asc): "
                                "drop a part of the one to open")
                     .arg(name));
        QCOMPARE(w().engine().store().size(), std::size_t{2}); // what was open stays
    }

    void settings_come_back_after_a_restart()
    {
        w().resize(1100, 700);
        k().scroll_log->click();
        choose(k().format_box, 1);
        choose(k().protocol_box, 1);
        choose(k().baud_box, 1);
        k().include_box->setText(QStringLiteral("10-20"));
        k().apply->click();
        k().exclude_box->setText(QStringLiteral("0x15")); // typed and left: not kept
        action("dark_theme")->trigger();
        action("identifier_colours")->trigger();
        restart();
        QCOMPARE(w().size(), QSize(1100, 700));
        QVERIFY(k().scroll_log->isChecked());
        QCOMPARE(k().format_box->currentIndex(), 1);
        QCOMPARE(w().data_base(), 10);
        QCOMPARE(k().protocol_box->currentIndex(), 1);
        QVERIFY(k().baud_box->isVisible());
        QCOMPARE(w().lin_baud(), 9600u);
        QCOMPARE(k().include_box->text(), QStringLiteral("0x10-0x20"));
        QCOMPARE(k().exclude_box->text(), QString());
        QCOMPARE(w().engine().list().filter().include.size(), std::size_t{1});
        QVERIFY(w().theme() == Theme::dark);
        QVERIFY(w().model().look().identifier_colours);
    }

    void readable_on_a_dark_desktop_and_in_dark_theme()
    {
        // A dark desktop palette, as a dark theme of the desktop sets it for every program.
        const QPalette desktop = QApplication::palette();
        QPalette night = desktop;
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            night.setColor(role, QColor(30, 30, 30));
        for (auto role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
            night.setColor(role, QColor(235, 235, 235));
        QApplication::setPalette(night);
        window.reset();
        open_window();
        for (Theme theme : {Theme::light, Theme::dark}) {
            w().set_theme(theme);
            QList<QWidget*> checked = w().canvas().findChildren<QWidget*>();
            checked << k().grid->horizontalHeader() << k().grid->viewport();
            for (QWidget* c : checked) {
                const QPalette& p = c->palette();
                const QString name = c->objectName() + (theme == Theme::dark ? " dark" : " light");
                QVERIFY2(contrast(p.color(QPalette::Active, QPalette::ButtonText),
                                  p.color(QPalette::Active, QPalette::Button)) >= 4.5,
                         qPrintable(name));
                QVERIFY2(contrast(p.color(QPalette::Active, QPalette::Text),
                                  p.color(QPalette::Active, QPalette::Base)) >= 4.5,
                         qPrintable(name));
                QVERIFY2(contrast(p.color(QPalette::Active, QPalette::WindowText),
                                  p.color(QPalette::Active, QPalette::Window)) >= 4.5,
                         qPrintable(name));
                QVERIFY2(contrast(p.color(QPalette::Active, QPalette::PlaceholderText),
                                  p.color(QPalette::Active, QPalette::Base)) >= 3.0,
                         qPrintable(name));
                for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
                    QVERIFY2(p.color(QPalette::Disabled, role) != p.color(QPalette::Active, role),
                             qPrintable(name));
            }
        }
        // Dark theme draws the whole window dark: canvas body, list and status lines.
        const QColor body = theme_colours(Theme::dark).body;
        auto pixel = [](QWidget& widget, int x, int y) {
            const QImage image = widget.grab().toImage();
            const qreal scale = image.devicePixelRatio();
            return image.pixelColor(qRound(x * scale), qRound(y * scale));
        };
        QCOMPARE(pixel(w().canvas(), 10, 150), body);
        QCOMPARE(pixel(w().status_lines(), 5, 5), body);
        QVERIFY(k().grid->palette().color(QPalette::Base).lightness() < 60);
        QApplication::setPalette(desktop);
    }

    void small_mends_keys_and_changed_bytes()
    {
        w().activateWindow();
        k().grid->setFocus();
        // F5 / Shift+F5 and Ctrl+F5: Start, Stop and Demo as their buttons (Start needs a device).
        QTest::keyClick(k().grid, Qt::Key_F5, Qt::ControlModifier);
        QVERIFY(w().engine().active() && w().engine().capture().demo());
        // The LIN baud label greys with its box.
        QVERIFY(!k().baud_label->isEnabled() && !k().baud_box->isEnabled());
        ticks(2);
        QTest::keyClick(k().grid, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w().engine().store().markers().size(), std::size_t{1});
        QCOMPARE(w().engine().store().markers()[0].number, 2u);
        // One row per message: the bytes that changed since the message's previous frame are
        // marked for a second.
        ticks(1);
        bool marked = false;
        for (int row = 0; row < w().model().rowCount(); ++row)
            marked =
                marked ||
                w().model().data(w().model().index(row, data_column), changed_bytes_role).toULongLong() != 0;
        QVERIFY(marked);
        // Stop leaves the marks to run out as they would have: a second later none is left.
        QTest::keyClick(k().grid, Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(!w().engine().active());
        clock.at += std::chrono::milliseconds(1100);
        ticks(1);
        for (int row = 0; row < w().model().rowCount(); ++row)
            QCOMPARE(w().model().data(w().model().index(row, data_column), changed_bytes_role).toULongLong(),
                     0ull);
        QVERIFY(k().baud_label->isEnabled());
        QTest::keyClick(k().grid, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(k().scroll_log->isChecked());
        // Colour per identifier: one colour per identifier, another for the next one.
        w().set_identifier_colours(true);
        auto colour = [&](int row) {
            return w().model().data(w().model().index(row, 0), Qt::BackgroundRole).value<QColor>();
        };
        QCOMPARE(colour(0), colour(24));
        QVERIFY(colour(0) != colour(1));
        // A complete LIN CSV export counts as saved: no discard question on close.
        k().clear->click();
        dialogs->answers.push_back(MessageAnswer::yes);
        choose(k().protocol_box, 1);
        k().demo->click();
        ticks(2);
        k().stop->click();
        dialogs->chosen = std::filesystem::path(dir.filePath(QStringLiteral("lin.csv")).toStdString());
        const std::size_t asked = dialogs->shown.size();
        k().export_asc->click();
        QVERIFY(w().close());
        QCOMPARE(dialogs->shown.size(), asked);
    }
};

TVR_QTEST_SUITE(LongSessionTest)

#include "long_session_test.moc"
