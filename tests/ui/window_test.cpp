// The main window driven as a user would, offscreen: demo, list modes, data format, filter,
// protocol switch, markers, clear, export, the manual and closing. Boxes and file choices are
// answered by FakeDialogs; ticks are called directly unless the test is about the timer.
#include "core/version.h"
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "tests/ui/window_harness.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/list/frame_table.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/shell/canvas.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <mutex>

using namespace tvr;

namespace {

QString cell(MainWindow& w, int row, int column)
{
    return w.model().data(w.model().index(row, column), Qt::DisplayRole).toString();
}

// Picks a drop-down entry the way the user does: the box changes, then it reports the activation.
void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Rows of the list that the user sees: the part of the list's viewport inside the canvas's view.
int rows_in_view(MainWindow& w)
{
    QTableView* grid = w.ui().grid;
    QWidget* view = w.scroll_area().viewport();
    const QRect shown = QRect(grid->viewport()->mapTo(view, QPoint(0, 0)), grid->viewport()->size())
                            .intersected(view->rect());
    return shown.height() / grid->verticalHeader()->defaultSectionSize();
}

// A widget's rectangle in the window's coordinates.
QRect in_window(QWidget& window, const QWidget& widget)
{
    return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

// The list view drawn on top at a point of the list (the list itself, or a view laid over it).
QTableView* view_on_top(QTableView* grid, const QPoint& at_in_grid)
{
    QTableView* top = grid;
    for (QTableView* over : grid->findChildren<QTableView*>())
        if (over->isVisible() && over->geometry().contains(at_in_grid))
            top = over;
    return top;
}

} // namespace

class WindowTest : public QObject, WindowHarness<> {
    Q_OBJECT

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
    }
    QString status() { return window->status_text(); }
    // Plot bytes... answers with the eight bytes of 0x600 (a demo message).
    static void plot_bytes_of_0x600(PlotFeature& plot)
    {
        plot.set_byte_signal_asker([](const ByteSignal&) {
            ByteSignal s;
            s.id = 0x600;
            s.layout.length = 8;
            return std::optional<ByteSignal>(s);
        });
    }

private slots:
    void init() { open_window(); }
    void cleanup() { close_window(); }

    void opens_idle_with_can_columns()
    {
        QCOMPARE(w().windowTitle(), QStringLiteral("Nelvar Tracelet V2 Viewer " TVR_VERSION));
        QCOMPARE(status(), QStringLiteral("Ready. Scan USB and select a device to capture CAN data."));
        QCOMPARE(w().summary_text(), QStringLiteral("0 frames / 0 IDs / 0 marks / loss unknown"));
        QCOMPARE(w().model().rowCount(), 0);
        QVERIFY(k().start->isEnabled() && k().demo->isEnabled() && !k().stop->isEnabled());
        QVERIFY(!k().export_asc->isEnabled() && !k().mark[0]->isEnabled());
        QVERIFY(!k().follow_latest->isEnabled()); // only with Scroll log
        QVERIFY(k().baud_box->isHidden() && k().baud_label->isHidden());
        // Disabled controls look disabled: their text is not the enabled controls' dark text.
        for (QWidget* disabled :
             std::initializer_list<QWidget*>{k().stop, k().follow_latest, k().export_asc}) {
            const QPalette& p = disabled->palette();
            for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                QVERIFY(p.color(QPalette::Disabled, role) != p.color(QPalette::Active, role));
        }
        QCOMPARE(k().split_box->currentText(), QStringLiteral("Split: 32 MB"));
        QCOMPARE(w().model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("ArbId"));
        QHeaderView* header = k().grid->horizontalHeader();
        QVERIFY(header->isSectionHidden(14) && !header->isSectionHidden(10));
        // The relative time column (hidden until a frame is chosen) stands beside Time.
        QCOMPARE(header->logicalIndex(2), section(Column::relative_time));
        QCOMPARE(header->logicalIndex(4), section(Column::index));
        QVERIFY(k().grid->verticalHeader()->sectionResizeMode(0) == QHeaderView::Fixed);
        QVERIFY(!k().grid->isSortingEnabled());
        // While a device is expected back in main firmware, nothing may start or change.
        w().engine().devices().assume_waiting(true);
        w().controls();
        QVERIFY(!k().start->isEnabled() && !k().demo->isEnabled() && !k().scan->isEnabled());
        QVERIFY(!k().device_box->isEnabled() && !k().protocol_box->isEnabled());
        w().engine().devices().assume_waiting(false);
    }

    void fixed_controls_show_their_whole_texts()
    {
        // The controls keep their fixed sizes whatever the desktop's font: every entry, caption
        // and hint must still fit.
        choose(k().protocol_box, 1);
        for (QComboBox* box : {k().bus_box, k().format_box, k().split_box, k().protocol_box, k().baud_box}) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            const int room =
                box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                    .width();
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(box->fontMetrics().horizontalAdvance(box->itemText(i)) <= room,
                         qPrintable(box->itemText(i)));
        }
        for (QLineEdit* box : {k().include_box, k().exclude_box}) {
            const QMargins margins = box->textMargins();
            const int room = box->width() -
                             2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) -
                             margins.left() - margins.right() - 4;
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->placeholderText()) <= room,
                     qPrintable(box->placeholderText()));
        }
        for (QAbstractButton* b : w().canvas().findChildren<QAbstractButton*>())
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
        QHeaderView* header = k().grid->horizontalHeader();
        const int header_margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < column_count; ++column) {
            const QString title = w().model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            if (!header->isSectionHidden(column))
                QVERIFY2(header->fontMetrics().horizontalAdvance(title) + 2 * header_margin <=
                             header->sectionSize(column),
                         qPrintable(title));
        }
    }

    void demo_runs_on_the_timer()
    {
        w().engine().start_capture(true);
        QCOMPARE(status(), QStringLiteral("Demo capture - simulated data; no USB device is open."));
        QVERIFY(!k().start->isEnabled() && !k().demo->isEnabled() && !k().scan->isEnabled());
        QVERIFY(!k().clear->isEnabled() && !k().protocol_box->isEnabled() &&
                !k().record_to_disk->isEnabled());
        QVERIFY(k().stop->isEnabled() && !k().export_asc->isEnabled());
        w().tick_timer().start();
        QTRY_VERIFY_WITH_TIMEOUT(w().engine().store().size() >= 48, 10000);
        QVERIFY(
            w().summary_text().startsWith(QString::number(w().engine().store().size()) + " frames / 24 IDs"));
        // Latest per message: one row per identifier and bus, ordered by bus then identifier.
        QCOMPARE(w().model().rowCount(), 24);
        QCOMPARE(cell(w(), 0, 2), QStringLiteral("0x600"));
        QCOMPARE(cell(w(), 0, 3), QStringLiteral("CAN0"));
        QCOMPARE(cell(w(), 12, 3), QStringLiteral("CAN1"));
        QVERIFY(k().mark[0]->isEnabled());
        k().stop->click();
        QCOMPARE(status(), QStringLiteral("Demo stopped. Capture is ready to export."));
        QVERIFY(k().export_asc->isEnabled() && k().mark[0]->isEnabled() && k().demo->isEnabled());
    }

    void scroll_log_and_follow_latest()
    {
        w().engine().start_capture(true);
        ticks(2);
        k().grid->selectRow(3);
        k().scroll_log->click();
        QVERIFY(k().follow_latest->isEnabled());
        QCOMPARE(w().model().rowCount(), 48);
        QCOMPARE(cell(w(), 47, 0), QStringLiteral("48"));
        QVERIFY(!k().grid->selectionModel()->hasSelection()); // the mode change drops the selection

        ticks(40);
        QCOMPARE(w().model().rowCount(), 42 * 24);
        const int last = w().model().rowCount() - 1;
        auto last_row_shown = [&] {
            QTableView* g = k().grid;
            return g->rowAt(g->viewport()->height() - 2) == last;
        };
        QVERIFY(last_row_shown());
        k().follow_latest->click();
        k().grid->scrollToTop();
        ticks(1);
        QCOMPARE(k().grid->rowAt(0), 0); // the view stays where the user left it

        k().scroll_log->click();
        QCOMPARE(w().model().rowCount(), 24);
        QVERIFY(!k().follow_latest->isEnabled());
    }

    void scroll_log_figures_are_those_at_each_frame()
    {
        k().scroll_log->click();
        w().engine().start_capture(true);
        ticks(45); // 1080 frames: every message past the window of 32 intervals
        k().stop->click();
        const int count = section(Column::count), rate = section(Column::rate),
                  period = section(Column::period), jitter = section(Column::jitter),
                  id = section(Column::id), bus = section(Column::bus);
        // Each row counts its message's frames up to it; a message's first frame has no interval yet.
        std::map<QString, int> seen;
        std::map<QString, int> last_row;
        for (int r = 0; r < w().model().rowCount(); ++r) {
            const QString key = cell(w(), r, id) + QLatin1Char(' ') + cell(w(), r, bus);
            const int n = ++seen[key];
            last_row[key] = r;
            QCOMPARE(cell(w(), r, count), QString::number(n));
            if (n == 1)
                QCOMPARE(cell(w(), r, rate), QStringLiteral("0.0"));
        }
        QVERIFY(seen.size() > 1);
        // Its newest frame shows what the list of one row per message shows now.
        std::map<QString, QStringList> newest;
        for (const auto& [key, r] : last_row)
            newest[key] = {cell(w(), r, count), cell(w(), r, rate), cell(w(), r, period),
                           cell(w(), r, jitter)};
        QCOMPARE(w().model().headerData(count, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Frames of this message up to and including this one"));
        k().scroll_log->click();
        QCOMPARE(w().model().headerData(count, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Frames of this message so far"));
        QCOMPARE(w().model().rowCount(), static_cast<int>(seen.size()));
        for (int r = 0; r < w().model().rowCount(); ++r) {
            const QString key = cell(w(), r, id) + QLatin1Char(' ') + cell(w(), r, bus);
            QCOMPARE(QStringList({cell(w(), r, count), cell(w(), r, rate), cell(w(), r, period),
                                  cell(w(), r, jitter)}),
                     newest[key]);
        }
    }

    void data_format_changes_payload_and_width()
    {
        w().engine().start_capture(true);
        ticks(1);
        QCOMPARE(cell(w(), 0, 5), QStringLiteral("00 17 2E 45 5C 73 8A A1"));
        QHeaderView* header = k().grid->horizontalHeader();
        choose(k().format_box, 2);
        QCOMPARE(cell(w(), 0, 5),
                 QStringLiteral("00000000 00010111 00101110 01000101 01011100 01110011 10001010 10100001"));
        // The column holds the longest payload shown (eight bytes here), in the base shown, and not
        // the room of sixteen bytes.
        const QFontMetrics mono = k().grid->fontMetrics();
        auto fits = [&](const QString& text, const QString& group) {
            const int room = header->sectionSize(5);
            const QString sixteen = QStringList(16, group).join(QLatin1Char(' '));
            return mono.horizontalAdvance(text) + 8 <= room && room < mono.horizontalAdvance(sixteen) * 2 / 3;
        };
        QVERIFY(fits(cell(w(), 0, 5), QStringLiteral("00000000")));
        const int binary = header->sectionSize(5);
        choose(k().format_box, 1);
        QCOMPARE(cell(w(), 0, 5), QStringLiteral("0 23 46 69 92 115 138 161"));
        QVERIFY(header->sectionSize(5) < binary);
        choose(k().format_box, 0);
        QVERIFY(fits(cell(w(), 0, 5), QStringLiteral("00")));
        QVERIFY(header->sectionSize(5) < 300); // it took over 400 for 8-byte payloads
        // A user who narrows the Data column gets it back once the drag has ended.
        header->resizeSection(5, 40);
        QTRY_VERIFY(header->sectionSize(5) > 40);
    }

    void filter_apply_and_bad_pattern()
    {
        w().engine().start_capture(true);
        ticks(2);
        k().include_box->setText(QStringLiteral("60a,0x603"));
        k().apply->click();
        QCOMPARE(k().include_box->text(), QStringLiteral("0x60A, 0x603"));
        QCOMPARE(w().model().rowCount(), 4); // two identifiers on two buses
        choose(k().bus_box, 2);
        k().apply->click();
        QCOMPARE(w().model().rowCount(), 2);
        QCOMPARE(cell(w(), 0, 3), QStringLiteral("CAN1"));

        k().include_box->setText(QStringLiteral("0x6G0"));
        k().apply->click();
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QCOMPARE(dialogs->shown[0].caption, std::string("Nelvar Tracelet V2"));
        QVERIFY(dialogs->shown[0].icon == MessageIcon::error);
        // The error names the box and the token at fault.
        QCOMPARE(dialogs->shown[0].text,
                 std::string("INCLUDE IDs \"0x6G0\": Invalid ID filter: use hexadecimal digits or ?"));
        QCOMPARE(k().include_box->text(), QStringLiteral("0x6G0")); // the typed text stays
        QCOMPARE(w().model().rowCount(), 2);                        // the old filter keeps working

        k().stop->click();
        QVERIFY(k().export_asc->isEnabled());
        k().include_box->setText(QStringLiteral("0x7FF")); // selects nothing: nothing to export
        k().apply->click();
        QVERIFY(!k().export_asc->isEnabled());
    }

    void protocol_switch_to_lin_and_back()
    {
        k().include_box->setText(QStringLiteral("0x5"));
        choose(k().bus_box, 3);
        choose(k().protocol_box, 1);
        QCOMPARE(
            status(),
            QStringLiteral(
                "LIN test RX: open SB36 (510-ohm pull-up) and qualify receiver levels/timing before use."));
        QVERIFY(k().baud_box->isVisible() && k().baud_label->isVisible());
        QCOMPARE(k().protocol_box->width(), 150);
        QCOMPARE(k().bus_box->count(), 1);
        QCOMPARE(k().bus_box->currentText(), QStringLiteral("LIN0"));
        QCOMPARE(k().include_box->text(), QStringLiteral("0x5")); // patterns stay
        QCOMPARE(w().model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("LIN ID"));
        QHeaderView* header = k().grid->horizontalHeader();
        for (int hidden : {6, 10, 11, 12, 19, 20})
            QVERIFY(header->isSectionHidden(hidden));
        QCOMPARE(header->logicalIndex(7), section(Column::pid)); // after Data (the relative time is at 2)
        QCOMPARE(w().lin_baud(), 19200u);
        choose(k().baud_box, 1);
        QCOMPARE(w().lin_baud(), 9600u);
        QCOMPARE(status(), QStringLiteral("LIN speed: 9600 bit/s. Applied when capture starts."));

        k().include_box->clear();
        k().apply->click();
        w().engine().start_capture(true);
        ticks(1);
        QCOMPARE(cell(w(), 0, 14), QStringLiteral("0xC1"));
        QCOMPARE(cell(w(), 0, 10), QString());
        QVERIFY(!k().protocol_box->isEnabled());
        w().engine().stop_capture();

        choose(k().protocol_box, 0);
        QCOMPARE(status(), QStringLiteral("CAN / CAN FD selected."));
        QVERIFY(k().baud_box->isHidden());
        QCOMPARE(k().protocol_box->width(), 190);
        QCOMPARE(k().bus_box->count(), 4);
        QCOMPARE(k().bus_box->currentIndex(), 0);
        QCOMPARE(w().lin_baud(), 0u);
        QVERIFY(!header->isSectionHidden(10) && header->isSectionHidden(14));
        QCOMPARE(header->sectionSize(0), 76);
        // The relative time column (hidden until a frame is chosen) stands beside Time.
        QCOMPARE(header->logicalIndex(2), section(Column::relative_time));
        QCOMPARE(header->logicalIndex(4), section(Column::index));
        QCOMPARE(w().model().rowCount(), 0); // LIN frames are filtered out of the CAN view
    }

    void markers_follow_the_newest_frame()
    {
        w().engine().start_capture(true);
        ticks(1);
        k().scroll_log->click();
        k().mark[0]->click();
        k().mark[2]->click();
        QVERIFY(w().summary_text().contains(QStringLiteral("/ 2 marks /")));
        QCOMPARE(cell(w(), 23, 6), QStringLiteral("1 3 "));
        QVERIFY(status().startsWith(QStringLiteral("Mark 3 added at ")));
    }

    void clear_asks_before_discarding()
    {
        w().engine().start_capture(true);
        ticks(2);
        k().stop->click();
        dialogs->answers = {MessageAnswer::no};
        k().clear->click();
        QCOMPARE(dialogs->shown.back().text,
                 std::string("Discard the capture without exporting all captured data?"));
        QCOMPARE(dialogs->shown.back().caption, std::string("Nelvar Tracelet"));
        QVERIFY(dialogs->shown.back().buttons == MessageButtons::yes_no);
        QCOMPARE(w().engine().store().size(), std::size_t{48});

        dialogs->answers = {MessageAnswer::yes};
        k().clear->click();
        QCOMPARE(w().engine().store().size(), std::size_t{0});
        QCOMPARE(w().model().rowCount(), 0);
        QCOMPARE(status(), QStringLiteral("Capture cleared."));
        QVERIFY(!k().mark[0]->isEnabled());
    }

    void export_through_the_chooser()
    {
        QTemporaryDir dir;
        w().engine().start_capture(true);
        ticks(1);
        k().mark[1]->click();
        k().stop->click();

        dialogs->chosen.clear(); // cancelled: nothing happens
        k().export_asc->click();
        QVERIFY(dialogs->choices.back() == FileChoice::export_can);
        QVERIFY(w().engine().capture().dirty());

        const QString path = dir.filePath(QStringLiteral("run.asc"));
        dialogs->chosen = path.toStdString();
        k().export_asc->click();
        QCOMPARE(status(), QStringLiteral("Exported 24 frames and 1 marker event to ASC."));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("base hex timestamps absolute\r\n"));
        // Saved: Clear no longer asks.
        const std::size_t asked = dialogs->shown.size();
        k().clear->click();
        QCOMPARE(dialogs->shown.size(), asked);
        QCOMPARE(status(), QStringLiteral("Capture cleared."));

        choose(k().protocol_box, 1);
        w().engine().start_capture(true);
        ticks(1);
        k().stop->click();
        k().export_asc->click();
        QVERIFY(dialogs->choices.back() == FileChoice::export_lin);
    }

    void recording_file_choice()
    {
        dialogs->chosen.clear();
        k().recording_file->click();
        QVERIFY(!k().record_to_disk->isChecked());
        dialogs->chosen = "/tmp/a&b.asc";
        k().recording_file->click();
        QVERIFY(dialogs->choices.back() == FileChoice::recording);
        QVERIFY(k().record_to_disk->isChecked());
        QCOMPARE(status(), QStringLiteral("Recording: /tmp/a&b.asc (numbered parts)"));
    }

    void frame_details_on_double_click()
    {
        w().engine().start_capture(true);
        ticks(1);
        k().stop->click();
        choose(k().format_box, 1); // details stay hexadecimal
        QTableView* grid = k().grid;
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        const QRect cellRect = grid->visualRect(w().model().index(0, 2));
        // A double click is a press and release followed by a second press that reports the double click.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QCOMPARE(dialogs->shown[0].caption, std::string("Frame details"));
        QVERIFY(dialogs->shown[0].icon == MessageIcon::none);
        QCOMPARE(dialogs->shown[0].text,
                 std::string("CAN0   ID 0x600   0.000 s\r\n8 bytes\r\n\r\n00 17 2E 45 5C 73 8A A1 "));
        w().frame_details(999); // beyond the rows: nothing
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
    }

    void f1_with_the_manual_missing()
    {
        QTemporaryDir dir;
        w().set_program_folder(dir.path());
        w().activateWindow();
        k().include_box->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().include_box);
        QTest::keyClick(k().include_box, Qt::Key_F1);
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QCOMPARE(dialogs->shown[0].caption, std::string("Tracelet manual"));
        const std::string expected =
            "The manual is missing. Reinstall this edition of Tracelet to restore its docs "
            "folder.\r\n\r\nManual: " +
            dir.filePath("docs/Nelvar_Tracelet_End_User_Manual.pdf").toStdString();
        QCOMPARE(dialogs->shown[0].text, expected);
        QVERIFY(k().include_box->text().isEmpty());

        // Present: the viewer is asked to open it, every time.
        QDir(dir.path()).mkpath(QStringLiteral("docs"));
        QFile pdf(dir.filePath("docs/Nelvar_Tracelet_End_User_Manual.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();
        k().manual->trigger();
        k().manual->trigger();
        QCOMPARE(dialogs->opened.size(), std::size_t{2});
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        dialogs->viewer_starts = false;
        k().manual->trigger();
        QVERIFY(dialogs->shown.back().text.starts_with("The system could not open the manual."));
    }

    void close_with_unsaved_data()
    {
        w().engine().start_capture(true);
        ticks(1);
        dialogs->answers = {MessageAnswer::no};
        QVERIFY(!w().close());
        QVERIFY(w().isVisible());
        QVERIFY(!w().engine().active()); // stopped first
        QCOMPARE(dialogs->shown.back().text,
                 std::string("Discard the capture without exporting all captured data?"));
        dialogs->answers = {MessageAnswer::yes};
        QVERIFY(w().close());
    }

    void focus_scrolls_the_control_into_view()
    {
        w().resize(700, 450);
        QApplication::processEvents();
        QScrollArea& area = w().scroll_area();
        QVERIFY(area.verticalScrollBar()->maximum() > 0);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        w().activateWindow();
        k().scroll_log->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().scroll_log);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        QTest::keyClick(k().scroll_log, Qt::Key_Tab); // into the list
        QCOMPARE(QApplication::focusWidget(), k().grid);
        QTRY_VERIFY(area.verticalScrollBar()->value() > 0);
        const QPoint bottom = k().grid->mapTo(area.viewport(), QPoint(0, k().grid->height()));
        QVERIFY(bottom.y() <= area.viewport()->height());
        // The list is wider than the view: its right edge, cut off, is aligned with the view's.
        QCOMPARE(k().grid->mapTo(area.viewport(), QPoint(k().grid->width(), 0)).x(),
                 area.viewport()->width());
        // A control cut off at the left is aligned with the left edge.
        QTest::keyClick(k().grid, Qt::Key_Tab, Qt::ShiftModifier); // back to Scroll log at x 256
        QCOMPARE(QApplication::focusWidget(), k().scroll_log);
        QCOMPARE(k().scroll_log->mapTo(area.viewport(), QPoint(0, 0)).x(), 0);
        QCOMPARE(w().canvas().size(), QSize(canvas_min_width, canvas_min_height));
        w().resize(1400, 900);
        QTRY_VERIFY(area.verticalScrollBar()->maximum() == 0);
        QVERIFY(k().grid->width() > 1140 - 48);
    }

    void the_list_keeps_eight_rows_beside_the_docked_plot()
    {
        k().scroll_log->click();
        k().demo->click();
        ticks(20);
        PlotFeature& plot = *w().feature<PlotFeature>();
        plot_bytes_of_0x600(plot);
        // 1366 x 768 and 2560 x 1440 at 200 %, with their taskbars: the window as it opens there.
        for (const QSize screen : {QSize(1366, 728), QSize(1280, 680)}) {
            w().resize(MainWindow::initial_size(screen));
            plot.plot_bytes();
            QTRY_VERIFY(!plot.panel().isHidden() && plot.panel().height() > 0);
            // Too low for the full controls and the plot: the controls went into one row, said once.
            QTRY_VERIFY(w().compact());
            QCOMPARE(status().contains(QStringLiteral("Compact controls")), screen.width() == 1366);
            w().engine().set_status("Capturing");
            QVERIFY2(rows_in_view(w()) >= MainWindow::min_list_rows,
                     qPrintable(QString::number(rows_in_view(w()))));
            // The splitter stops at eight rows however far the plot is pulled up.
            auto* split = w().findChild<QSplitter*>(QStringLiteral("plot_split"));
            split->setSizes({0, split->height()});
            QApplication::processEvents();
            QVERIFY(rows_in_view(w()) >= MainWindow::min_list_rows);
            // Detached and back, the same.
            plot.set_detached(true);
            plot.set_detached(false);
            QTRY_VERIFY(rows_in_view(w()) >= MainWindow::min_list_rows);
            plot.show_plot(false);
        }
        // Without the plot the full controls come back where they fit, and the user's choice holds.
        w().resize(1260, 900);
        QTRY_VERIFY(!w().compact());
        w().action("compact_controls")->trigger();
        QVERIFY(w().compact());
        QVERIFY(k().start->text().isEmpty() && k().start->toolTip() == QStringLiteral("Start"));
        w().action("compact_controls")->trigger();
        QVERIFY(!w().compact());
        QCOMPARE(k().start->text(), QStringLiteral("Start"));
        k().stop->click();
    }

    void choosing_the_full_controls_takes_back_the_word_that_they_went_into_one_row()
    {
        PlotFeature& plot = *w().feature<PlotFeature>();
        plot_bytes_of_0x600(plot);
        w().resize(MainWindow::initial_size(QSize(1366, 728)));
        plot.plot_bytes();
        QTRY_VERIFY(w().compact());
        QVERIFY2(status().contains(QStringLiteral("in one row now")), qPrintable(status()));
        w().action("compact_controls")->trigger();
        QVERIFY(!w().compact());
        QVERIFY2(!status().contains(QStringLiteral("in one row now")), qPrintable(status()));
        // Any other word stays.
        w().action("compact_controls")->trigger();
        w().engine().set_status("Capturing");
        w().action("compact_controls")->trigger();
        QCOMPARE(status(), QStringLiteral("Capturing"));
        plot.show_plot(false);
    }

    void the_plot_stands_below_beside_or_in_a_tab_as_chosen_and_remembered()
    {
        w().feature<SignalFeature>()->load({std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc"},
                                           std::nullopt);
        k().demo->click();
        ticks(20);
        PlotFeature& plot = *w().feature<PlotFeature>();
        plot_bytes_of_0x600(plot);
        QWidget& panel = plot.panel();
        QTableView* grid = k().grid;
        QCOMPARE(plot.position(), Place::beside_list); // under the list unless chosen otherwise
        QVERIFY(w().action("plot_below")->isChecked());
        const auto below = [&] {
            QVERIFY(panel.isVisible());
            QTRY_VERIFY(rows_in_view(w()) >= MainWindow::min_list_rows);
            QVERIFY(in_window(w(), panel).top() >= in_window(w(), *w().scroll_area().viewport()).bottom());
            QCOMPARE(grid->parentWidget(), &w().canvas());
        };
        const auto beside = [&] {
            QVERIFY(panel.isVisible() && grid->isVisible());
            const QRect list = in_window(w(), *grid), shown = in_window(w(), panel);
            QVERIFY(shown.left() > list.right());
            QVERIFY(shown.top() < list.bottom() && shown.bottom() > list.top());
            QVERIFY2(shown.width() >= 300, qPrintable(QString::number(shown.width())));
            QTRY_VERIFY(rows_in_view(w()) >= MainWindow::min_list_rows);
            // However far the plot is pulled over, the list keeps its identifier, name and Data columns.
            auto* side = w().findChild<QSplitter*>(QStringLiteral("list_side"));
            QVERIFY(side);
            side->setSizes({0, side->width()});
            QApplication::processEvents();
            const int kept = grid->columnWidth(section(Column::id)) +
                             grid->columnWidth(w().feature<SignalFeature>()->rows().message_column()) +
                             grid->columnWidth(data_column);
            QVERIFY2(grid->viewport()->width() >= kept,
                     qPrintable(QStringLiteral("%1 < %2").arg(grid->viewport()->width()).arg(kept)));
            // The identifier stays readable at the list's left edge, with the Data column in view.
            QApplication::processEvents();
            const QPoint at = grid->viewport()->mapTo(grid, QPoint(4, 4));
            QTableView* top = view_on_top(grid, at);
            QCOMPARE(top->indexAt(top->viewport()->mapFrom(grid, at)).column(), section(Column::id));
            QCOMPARE(top->columnViewportPosition(section(Column::id)), 0);
            const QRect data = grid->visualRect(grid->model()->index(0, data_column));
            QVERIFY(data.right() < grid->viewport()->width() + 1);
        };
        for (const QSize screen : {QSize(1366, 728), QSize(1280, 680)}) {
            w().resize(MainWindow::initial_size(screen));
            plot.plot_bytes();
            QTRY_VERIFY(panel.isVisible());
            below();

            w().action("plot_beside")->trigger();
            QApplication::processEvents();
            beside();
            // With the compact controls, and after Detach and back, the plot is still beside the list.
            if (!w().compact()) {
                w().set_compact(true);
                QApplication::processEvents();
                beside();
                w().set_compact(false);
            }
            plot.set_detached(true);
            QVERIFY(panel.window() != &w());
            plot.set_detached(false);
            QApplication::processEvents();
            beside();

            w().action("plot_in_tab")->trigger();
            QApplication::processEvents();
            auto* tabs = w().findChild<QTabWidget*>(QStringLiteral("list_tabs"));
            QVERIFY(tabs && tabs->isVisible());
            QCOMPARE(tabs->currentWidget(), &panel);
            QCOMPARE(tabs->indexOf(grid), 0);
            QVERIFY(!grid->isVisible() && in_window(w(), panel).top() < in_window(w(), *tabs).center().y());
            tabs->setCurrentIndex(0);
            QVERIFY(grid->isVisible() && !panel.isVisible());
            QVERIFY(rows_in_view(w()) >= MainWindow::min_list_rows);
            // Plotting another signal brings its tab forward; hidden, the list stands alone again.
            plot.plot_bytes();
            QCOMPARE(tabs->currentWidget(), &panel);
            plot.show_plot(false);
            QApplication::processEvents();
            QCOMPARE(grid->parentWidget(), &w().canvas());
            QVERIFY(grid->isVisible() && !panel.isVisible());
            plot.show_plot(true);
            QApplication::processEvents();
            QVERIFY(panel.isVisible() && !grid->isVisible());

            w().action("plot_below")->trigger();
            QApplication::processEvents();
            below();
            plot.show_plot(false);
        }
        // Where the full controls fit, beside the list too.
        w().resize(1400, 1000);
        w().action("plot_beside")->trigger();
        plot.show_plot(true);
        QTRY_VERIFY(!w().compact());
        beside();
        plot.show_plot(false);
        QTRY_COMPARE(grid->parentWidget(), &w().canvas());
        // The choice is remembered.
        w().action("plot_beside")->trigger();
        w().save_settings();
        close_window();
        open_window();
        w().restore_settings();
        QCOMPARE(w().feature<PlotFeature>()->position(), Place::right_of_list);
        QVERIFY(w().action("plot_beside")->isChecked());
        w().feature<PlotFeature>()->set_position(Place::beside_list);
        w().save_settings();
    }

    void the_identifier_stays_in_view_while_the_list_scrolls_sideways()
    {
        SignalFeature& signals_ = *w().feature<SignalFeature>();
        signals_.load({std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc"}, std::nullopt);
        k().demo->click();
        ticks(20);
        QTableView* grid = k().grid;
        const int cycle = signals_.rows().cycle_column();
        // 1366 x 768 and 2560 x 1440 at 200 %: the columns run past the list's right edge.
        for (const QSize screen : {QSize(1366, 728), QSize(1280, 680)}) {
            w().resize(MainWindow::initial_size(screen));
            QApplication::processEvents();
            QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
            const QModelIndex first = grid->model()->index(0, cycle);
            grid->scrollTo(first);
            QApplication::processEvents();
            const QRect cycle_cell = grid->visualRect(first);
            QVERIFY(grid->viewport()->rect().contains(cycle_cell));
            // At the list's left edge the user reads the identifier, then the message name, of the row.
            for (const auto& [x, column] :
                 {std::pair{4, section(Column::id)},
                  std::pair{grid->columnWidth(section(Column::id)) + 4, signals_.rows().message_column()}}) {
                const QPoint at = grid->viewport()->mapTo(grid, QPoint(x, cycle_cell.center().y()));
                QTableView* top = view_on_top(grid, at);
                const QModelIndex shown = top->indexAt(top->viewport()->mapFrom(grid, at));
                QCOMPARE(shown.column(), column);
                QCOMPARE(shown.row(), 0);
                QCOMPARE(top->model(), grid->model());
                // The Cycle column is not hidden under it.
                const QPoint cycle_at = grid->viewport()->mapTo(grid, cycle_cell.center());
                QCOMPARE(view_on_top(grid, cycle_at), grid);
            }
        }
        // Down to the last row in view, also after the list grew taller without scrolling.
        w().resize(w().width(), 1000);
        QApplication::processEvents();
        const int last = grid->rowAt(grid->viewport()->height() - 4);
        QVERIFY(last > 0);
        const QPoint low = grid->viewport()->mapTo(grid, QPoint(4, grid->viewport()->height() - 4));
        QTableView* top = view_on_top(grid, low);
        QCOMPARE(top->indexAt(top->viewport()->mapFrom(grid, low)),
                 grid->model()->index(last, section(Column::id)));
        // Scrolled back, the list shows its own columns.
        grid->horizontalScrollBar()->setValue(0);
        QApplication::processEvents();
        QCOMPARE(view_on_top(grid, grid->viewport()->mapTo(grid, QPoint(4, 4))), grid);
        k().stop->click();
    }

    void switching_to_compact_controls_by_itself_settles_at_every_height()
    {
        k().demo->click();
        ticks(10);
        PlotFeature& plot = *w().feature<PlotFeature>();
        plot_bytes_of_0x600(plot);
        w().resize(1280, 900);
        plot.plot_bytes();
        QTRY_VERIFY(!plot.panel().isHidden());
        // Heights around the one where the full controls stop fitting: each settles in one layout
        // (the switch changes the heights it is decided by), and a second look does not switch back.
        for (int height = 560; height <= 1000; height += 3) {
            w().resize(1280, height);
            QApplication::processEvents();
            const bool compact = w().compact();
            w().set_compact(!compact);
            QApplication::processEvents();
            w().resize(1280, height);
            QApplication::processEvents();
        }
        plot.show_plot(false);
        k().stop->click();
    }

    void find_bar_fits_small_screens()
    {
        FindBar& bar = w().feature<FindFeature>()->bar();
        for (const QSize screen : {QSize(1366, 728), QSize(1280, 680)}) {
            w().resize(MainWindow::initial_size(screen));
            bar.open_find();
            bar.show_message(QStringLiteral("No marker before this row"), true);
            QApplication::processEvents();
            // Every control whole and beside the next: nothing cut, nothing over another.
            QList<QWidget*> parts;
            for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    parts.append(child);
            std::sort(parts.begin(), parts.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
            for (qsizetype i = 0; i < parts.size(); ++i) {
                QWidget* part = parts[i];
                if (qobject_cast<QPushButton*>(part) || qobject_cast<QLabel*>(part))
                    QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
                if (i > 0)
                    QVERIFY2(part->x() >= parts[i - 1]->geometry().right(), qPrintable(part->objectName()));
                QVERIFY(part->geometry().right() <= bar.width());
            }
        }
    }

    void keyboard_moves_between_controls()
    {
        w().activateWindow();
        k().scan->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().scan);
        QTest::keyClick(k().scan, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), k().start);
        QTest::keyClick(k().start, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), k().scan);
        // Tab goes row by row, left to right: Apply comes after the bus box, the export row after
        // the protocol row.
        k().bus_box->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().bus_box);
        QTest::keyClick(k().bus_box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), k().apply);
        k().protocol_box->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == k().protocol_box);
        // The hidden LIN bit rate and Export ASC (nothing to export yet) are skipped; Trigger... ends
        // the recording row.
        QTest::keyClick(k().protocol_box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), k().trigger);
        QTest::keyClick(k().trigger, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), k().clear);
        // Tab leaves the list, the last stop, for the first control, also when a row is current.
        w().engine().start_capture(true);
        ticks(1);
        w().engine().stop_capture();
        k().grid->setFocus();
        k().grid->selectRow(0);
        QTRY_VERIFY(QApplication::focusWidget() == k().grid);
        QTest::keyClick(k().grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), k().device_box);
    }

    void wheel_scrolls_the_canvas()
    {
        w().resize(700, 450);
        QApplication::processEvents();
        QScrollBar* down = w().scroll_area().verticalScrollBar();
        QScrollBar* across = w().scroll_area().horizontalScrollBar();
        w().wheel_scroll(-120, false);
        QCOMPARE(down->value(), 40);
        w().wheel_scroll(-60, false); // less than a notch
        QCOMPARE(down->value(), 40);
        w().wheel_scroll(240, false);
        QCOMPARE(down->value(), 0);
        w().wheel_scroll(-120, true);
        QCOMPARE(across->value(), 40);
    }

    void long_payload_rows_and_their_details()
    {
        Frame fd{};
        fd.id = 0x1ABCDE;
        fd.flags = FD | Extended | BRS;
        fd.length = 64;
        for (int i = 0; i < 64; ++i)
            fd.data[i] = static_cast<std::uint8_t>(i);
        k().scroll_log->click();
        w().engine().capture().hand_over().queue(std::vector<Frame>{fd});
        w().engine().collect();
        QCOMPARE(w().model().rowCount(), 4);
        QCOMPARE(cell(w(), 0, 2), QStringLiteral("0x1ABCDE"));
        QCOMPARE(cell(w(), 3, 5), QStringLiteral("30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F"));
        QCOMPARE(cell(w(), 3, 2), QString());
        w().frame_details(2); // a continuation row leads to its frame
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QVERIFY(dialogs->shown[0].text.starts_with(
            "CAN0   ID 0x1ABCDE   0.000 s\r\n64 bytes   CAN FD   Extended   BRS\r\n\r\n00 01"));
    }

    void tick_failure_goes_to_the_status_line()
    {
        w().engine().start_capture(true);
        ticks(1);
        Frame back{};
        back.id = 1;
        back.raw_tick = 0; // older than the newest frame: the timeline refuses it
        Frame newer = back;
        newer.raw_tick = 1'000'000;
        w().engine().capture().hand_over().queue(std::vector<Frame>{newer, back});
        ticks(1);
        QVERIFY(dialogs->shown.empty());
        QVERIFY(!w().engine().active());
        QVERIFY(!status().isEmpty());
        QCOMPARE(status().toStdString(), w().engine().capture().capture_error());
        QVERIFY(k().demo->isEnabled() && !k().stop->isEnabled());
    }

    void command_failure_shows_the_error_box()
    {
        k().start->click(); // no device selected
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QCOMPARE(dialogs->shown[0].caption, std::string("Nelvar Tracelet V2"));
        QVERIFY(!dialogs->shown[0].text.empty());
    }
};

TVR_QTEST_SUITE(WindowTest)

#include "window_test.moc"
