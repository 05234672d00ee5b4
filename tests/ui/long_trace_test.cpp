// A trace longer than the memory limit in the main window's own list, read through its index: it
// opens at once, counts while it indexes, and Find, Go to time and the markers work over the whole
// trace on the trace's job thread, with Esc cancelling; a short trace still opens into the store and
// a file that is no trace is refused.
#include "core/formats/trace.h"
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/window_harness.h"
#include "ui/files/files_feature.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/list/frame_table.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"

#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"
#include "ui/trace/background_job.h"
#include "ui/trace/trace_feature.h"
#include <QScrollBar>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

class LongTraceTest : public QObject, WindowHarness<> {
    Q_OBJECT

    QTemporaryDir dir;
    std::filesystem::path path() const
    {
        return std::filesystem::path(dir.path().toStdU16String()) / "long.asc";
    }
    TraceFeature& trace() { return *w().feature<TraceFeature>(); }
    FindFeature& find() { return *w().feature<FindFeature>(); }
    int row() { return w().list().currentIndex().row(); }
    QString cell(int row, Column column)
    {
        return w().list().model()->index(row, section(column)).data().toString();
    }
    void open_long()
    {
        if (!k().scroll_log->isChecked())
            k().scroll_log->click();
        trace().set_frame_limit(1000);
        w().feature<FilesFeature>()->open_trace_file(path());
        QVERIFY(trace().active());
        QTRY_VERIFY_WITH_TIMEOUT(trace().trace()->progress().done, 20000);
        QTRY_COMPARE(w().list().model()->rowCount(),
                     static_cast<int>(std::min<std::uint64_t>(frames, w().model().window_rows())));
    }
    // The trace read into the store (its limit raised above its length) or opened through its index.
    void open_in_store_or_index(bool indexed)
    {
        if (indexed) {
            open_long();
            return;
        }
        trace().set_frame_limit(frames * 2);
        w().feature<FilesFeature>()->open_trace_file(path());
        QVERIFY(!trace().active());
    }
    void find_text(int by, const QString& text, bool forward)
    {
        find().bar().ui().by->setCurrentIndex(by);
        find().bar().ui().text->setText(text);
        find().find(forward);
        QTRY_VERIFY(!trace().job().busy());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        write_trace(path());
    }
    void init() { open_window(); }
    void cleanup() { close_window(); }

    void opens_in_the_list_and_finds_over_the_whole_trace()
    {
        open_long();
        QCOMPARE(w().engine().store().size(), std::size_t{0}); // the store keeps nothing of it
        QCOMPARE(cell(123'457, Column::number), QStringLiteral("123458"));
        QCOMPARE(cell(123'457, Column::time), QStringLiteral("123.457"));
        QCOMPARE(cell(123'457, Column::id), QStringLiteral("0x101"));
        QCOMPARE(cell(123'457, Column::data), QStringLiteral("41 E2"));
        QCOMPARE(cell(marked, Column::markers).isEmpty(), false);
        // The Data column has room for the payloads (it was sized for one byte: "41 …").
        QVERIFY(w().list().columnWidth(section(Column::data)) >=
                QFontMetrics(w().list().font()).horizontalAdvance(QStringLiteral("41 E2")) + 12);

        find().bar().ui().time->setText(QStringLiteral("100.0005"));
        find().go_to_time();
        QCOMPARE(row(), 100'001);

        find_text(0, QStringLiteral("7EE"), true);
        QCOMPARE(row(), lone);
        // Around the end and back to the only one.
        find_text(0, QStringLiteral("7EE"), true);
        QCOMPARE(row(), lone);
        find_text(0, QStringLiteral("7EF"), true);
        QCOMPARE(find().bar().ui().message->text(), QStringLiteral("Not found"));
        QCOMPARE(row(), lone);
        // Data bytes, backwards: frames 1000, 66536 and 132072 carry E8 03.
        find_text(2, QStringLiteral("E8 03"), false);
        QCOMPARE(row(), 132'072);
        find_text(2, QStringLiteral("E8 03"), false);
        QCOMPARE(row(), 66'536);

        find().step_marker(true); // none after 66536 but the one at `marked`
        QCOMPARE(row(), marked);
        find().step_marker(true);
        QCOMPARE(row(), marked);
        QCOMPARE(find().bar().ui().message->text(), QStringLiteral("No marker after this row"));
    }

    void opened_with_scroll_log_off_it_shows_every_message()
    {
        // The default list: the messages are gathered while the trace is still indexing, and the
        // rows follow once it is indexed whole (an empty list stayed before).
        QVERIFY(!k().scroll_log->isChecked());
        trace().set_frame_limit(1000);
        w().feature<FilesFeature>()->open_trace_file(path());
        QVERIFY(trace().active());
        QTRY_VERIFY_WITH_TIMEOUT(trace().trace()->progress().done, 20000);
        QTRY_COMPARE(w().list().model()->rowCount(), 13);
        QCOMPARE(cell(12, Column::id), QStringLiteral("0x7EE"));
        QCOMPARE(cell(0, Column::time), QStringLiteral("199.992"));
        QVERIFY(w().list().columnWidth(section(Column::data)) >=
                QFontMetrics(w().list().font()).horizontalAdvance(cell(0, Column::data)) + 12);
        QTRY_VERIFY2(w().status_text().startsWith(QStringLiteral("Opened 200,000 frames")),
                     qPrintable(w().status_text()));
    }

    void the_list_is_a_moving_window_over_a_very_long_trace()
    {
        // A view measures rows in int pixels: past some tens of millions of rows the list shows a
        // window of the trace, which moves to wherever the list is taken. Here 50,000 rows of 200,000.
        w().model().set_window_rows(50'000);
        open_long();
        QCOMPARE(w().list().model()->rowCount(), 50'000);
        find().bar().ui().time->setText(QStringLiteral("150.000"));
        find().go_to_time();
        QCOMPARE(w().current_row(), std::size_t{150'000});
        QCOMPARE(w().list().currentIndex().data().toString(), QStringLiteral("150001"));
        QCOMPARE(w().list().currentIndex().siblingAtColumn(section(Column::time)).data().toString(),
                 QStringLiteral("150.000"));
        find_text(0, QStringLiteral("7EE"), false); // backwards and around the start
        QCOMPARE(w().current_row(), std::size_t{lone});
        find().step_marker(false);
        QCOMPARE(w().current_row(), std::size_t{marked});
        QCOMPARE(w().list().currentIndex().siblingAtColumn(section(Column::time)).data().toString(),
                 QStringLiteral("90.000"));
        // Scrolled near the window's end, the window moves on.
        const std::uint64_t base = w().model().base();
        w().list().scrollTo(w().list().model()->index(49'990, 0), QAbstractItemView::PositionAtTop);
        QTRY_VERIFY(w().model().base() > base);
        // The scroll bar over the list's own spans every frame and follows the list.
        auto* span = w().list().findChild<QScrollBar*>(QStringLiteral("list_span_bar"));
        QScrollBar* own = w().list().verticalScrollBar();
        QVERIFY(span && span->isVisible());
        QCOMPARE(span->maximum(), frames - own->pageStep());
        const auto top_frame = [&] { return static_cast<int>(w().model().base()) + own->value(); };
        QTRY_COMPARE(span->value(), top_frame());
        // Dragged anywhere, to the first and the last frames too, the list shows that frame at its top.
        for (int to : {180'000, 10, 0, span->maximum(), 120'000}) {
            span->setValue(to);
            QCOMPARE(top_frame(), to);
            const QModelIndex top = w().list().model()->index(own->value(), 0);
            QCOMPARE(top.data().toString(), QString::number(to + 1));
            QVERIFY(w().list().visualRect(top).top() >= 0);
        }
        // Scrolled by the list's own means, the span bar follows.
        own->setValue(own->value() + 3);
        QCOMPARE(span->value(), 120'003);
        // The window's own scrolling reaches a frame past the window too.
        for (int to : {10'000, 150'000}) {
            w().scroll_to_row(static_cast<std::size_t>(to));
            QVERIFY(top_frame() <= to && top_frame() + own->pageStep() > to);
            QCOMPARE(span->value(), top_frame());
        }
        // Home and End with no row chosen go to the trace's ends, not the window's.
        w().list().clearSelection();
        QTest::keyClick(&w().list(), Qt::Key_End);
        QCOMPARE(top_frame(), span->maximum());
        QTest::keyClick(&w().list(), Qt::Key_Home);
        QCOMPARE(top_frame(), 0);
        QCOMPARE(w().model().base(), std::uint64_t{0});
        // With a row chosen, Home and End (with Ctrl or without) choose the trace's first and last
        // frames.
        for (const Qt::KeyboardModifiers with :
             {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier}}) {
            w().select_row(100);
            QTest::keyClick(&w().list(), Qt::Key_End, with);
            QCOMPARE(w().current_row(), std::size_t{frames - 1});
            QCOMPARE(w().list().currentIndex().data().toString(), QString::number(frames));
            QTest::keyClick(&w().list(), Qt::Key_Home, with);
            QCOMPARE(w().current_row(), std::size_t{0});
            QCOMPARE(w().list().currentIndex().data().toString(), QStringLiteral("1"));
        }
        // Within its window the whole trace needs no bar of its own.
        w().model().set_window_rows(FrameTableModel::default_window_rows);
        QVERIFY(!span->isVisible());
    }

    void one_row_per_message_over_the_whole_trace()
    {
        open_long();
        k().scroll_log->click(); // off: each message's newest frame, with its figures
        QTRY_COMPARE(w().list().model()->rowCount(), 13);
        // A job that ends without a word of its own says it is done rather than still cancellable.
        QTRY_VERIFY(!trace().job().busy());
        QVERIFY2(!w().status_text().contains(QStringLiteral("Esc cancels")), qPrintable(w().status_text()));
        QCOMPARE(cell(0, Column::id), QStringLiteral("0x100"));
        QCOMPARE(cell(0, Column::count), QString::number((frames + 11) / 12));
        QCOMPARE(cell(0, Column::period), QStringLiteral("12.000"));
        QCOMPARE(cell(0, Column::time), QStringLiteral("199.992")); // its newest frame
        QCOMPARE(cell(12, Column::id), QStringLiteral("0x7EE"));
        QCOMPARE(cell(12, Column::count), QStringLiteral("1"));
        // The filter narrows the messages; Find runs over the rows shown.
        k().include_box->setText(QStringLiteral("105-10B"));
        k().apply->click();
        QTRY_COMPARE(w().list().model()->rowCount(), 7);
        QCOMPARE(cell(0, Column::id), QStringLiteral("0x105"));
        find_text(0, QStringLiteral("108"), true);
        QCOMPARE(row(), 3);
        // Back to every frame, filtered.
        k().scroll_log->click();
        // 0x105 to 0x107 every twelfth of 200,000 frames (16,667 each), 0x108 to 0x10B 16,666 each,
        // one of 0x108 taken by 0x7EE.
        QTRY_COMPARE(w().list().model()->rowCount(), 3 * 16'667 + 4 * 16'666 - 1);
        QCOMPARE(cell(0, Column::time), QStringLiteral("0.005"));
    }

    void export_range_writes_a_time_range_or_the_filtered_view()
    {
        // The same command over the retained frames and over the indexed file.
        const std::filesystem::path out = std::filesystem::path(dir.path().toStdU16String()) / "range.asc";
        for (const bool indexed : {false, true}) {
            open_in_store_or_index(indexed);
            if (QTest::currentTestFailed())
                return;
            auto export_range = [&](tvr::ExportRange range) -> Trace {
                dialogs->export_range = range;
                dialogs->chosen = out;
                std::filesystem::remove(out);
                w().action("export_range")->trigger();
                trace().job().wait();
                return read_trace(out);
            };
            const Trace range = export_range({false, QStringLiteral("10"), QStringLiteral("19.9995")});
            QCOMPARE(dialogs->range_offers.back().from, QStringLiteral("0.000"));
            QCOMPARE(dialogs->range_offers.back().to, QStringLiteral("199.999"));
            QVERIFY(!dialogs->range_offers.back().filter_applied);
            QCOMPARE(range.frames.size(), std::size_t{10'000});
            QCOMPARE(range.frames.front().id, 0x100u + 10'000 % 12);
            QVERIFY2(w().status_text().startsWith(QStringLiteral("Exported 10000 frames")),
                     qPrintable(w().status_text()));
            // The mark at 90 s comes along with its frame.
            QCOMPARE(export_range({false, QStringLiteral("89"), QStringLiteral("91")}).markers.size(),
                     std::size_t{1});

            k().include_box->setText(QStringLiteral("7EE"));
            k().apply->click();
            QTRY_VERIFY(!trace().job().busy());
            const Trace filtered = export_range({true, {}, {}});
            QVERIFY(dialogs->range_offers.back().filter_applied);
            QCOMPARE(filtered.frames.size(), std::size_t{1});
            QCOMPARE(filtered.frames.front().id, 0x7EEu);
            k().include_box->clear();
            k().apply->click();
            QTRY_VERIFY(!trace().job().busy());
        }
    }

    void database_rows_and_a_signal_plotted_over_the_whole_trace()
    {
        open_long();
        const std::filesystem::path dbc = std::filesystem::path(dir.path().toStdU16String()) / "count.dbc";
        std::ofstream(dbc) << "BO_ 257 Counter: 2 X\n SG_ Count : 0|16@1+ (1,0) [0|65535] \"\" X\n";
        SignalFeature& databases = *w().feature<SignalFeature>();
        databases.load({dbc}, std::nullopt);
        // The rows in view are decoded: 0x101 is every twelfth frame from frame 1.
        QCOMPARE(w().list().model()->index(13, databases.rows().message_column()).data().toString(),
                 QStringLiteral("Counter"));
        QVERIFY(w().list().model()->index(12, databases.rows().message_column()).data().toString().isEmpty());

        // Count = the frame number's low 16 bits: over the whole trace it climbs to 65533 three times
        // and ends at 199993 & 0xFFFF.
        PlotFeature& plot = *w().feature<PlotFeature>();
        plot.plot_message_signals(13, 0);
        QVERIFY(trace().job().busy() || plot.panel().feed().size() == 1);
        QTRY_COMPARE(plot.panel().feed().size(), std::size_t{1});
        const PlotSeries& points = plot.panel().feed().series(0);
        QVERIFY(points.size() > 100);
        QVERIFY(points.size() < frames / 12); // a summary, not every frame
        const auto range = points.value_range(0, points.size());
        QVERIFY(range);
        QCOMPARE(range->first, 1.0);
        QCOMPARE(range->second, 65533.0);
        QCOMPARE(points.back().value, double(199'993 & 0xFFFF));
        QCOMPARE(points.back().time, 199.993);
        // Nothing of it is live: it is shown whole with Follow off.
        const PlotView& view = plot.panel().view();
        QVERIFY(!view.following());
        QVERIFY(!plot.panel().follow_button()->isChecked());
        QVERIFY(view.time_range().from <= points.at(0).time && view.time_range().to >= 199.993);
        QVERIFY(view.time_range().width() < 1.2 * (199.993 - points.at(0).time));
    }

    void escape_cancels_the_work()
    {
        open_long();
        find().bar().ui().by->setCurrentIndex(2);
        find().bar().ui().text->setText(QStringLiteral("AB CD EF"));
        find().find(true);
        QVERIFY(trace().job().busy());
        QAction* cancel = w().action("cancel_work");
        QVERIFY(cancel && cancel->isEnabled());
        cancel->trigger();
        QVERIFY(!trace().job().busy());
        QVERIFY(!cancel->isEnabled()); // Esc goes to the boxes again
        QVERIFY2(w().status_text().contains(QStringLiteral("Finding cancelled.")),
                 qPrintable(w().status_text()));
    }

    void a_filter_keeps_the_place_in_an_opened_trace()
    {
        // Into the store and through the index alike: the chosen frame, or the next one that passes,
        // stays chosen (a shorter list showed its end); without a choice the list starts at the top.
        constexpr int passing = (frames - 5 + 11) / 12 + 1; // 0x105 is every twelfth from frame 5
        for (const bool indexed : {false, true}) {
            open_in_store_or_index(indexed);
            if (QTest::currentTestFailed())
                return;
            if (!indexed && !k().scroll_log->isChecked())
                k().scroll_log->click();
            QCOMPARE(w().list().model()->rowCount(), frames);
            w().select_row(150'000);
            k().include_box->setText(QStringLiteral("105, 7EE"));
            k().apply->click();
            QTRY_COMPARE(w().list().model()->rowCount(), passing);
            QCOMPARE(row(), 12'500); // frame 150005
            QCOMPARE(cell(row(), Column::time), QStringLiteral("150.005"));
            k().include_box->clear();
            k().apply->click();
            QTRY_COMPARE(w().list().model()->rowCount(), frames);
            QCOMPARE(row(), 150'005);
            w().list().clearSelection();
            w().list().setCurrentIndex({});
            k().include_box->setText(QStringLiteral("105"));
            k().apply->click();
            QTRY_COMPARE(w().list().model()->rowCount(), passing - 1);
            QTest::qWait(20);
            QVERIFY2(w().list().rowAt(0) == 0, indexed ? "indexed" : "in the store");
            k().include_box->clear();
            k().apply->click();
        }
    }

    void short_traces_and_other_files()
    {
        // What fits the memory goes into the store as before.
        trace().set_frame_limit(frames * 2);
        w().feature<FilesFeature>()->open_trace_file(path());
        QVERIFY(!trace().active());
        QCOMPARE(w().engine().store().size(), std::size_t{frames});
        // A file that is no trace is refused with nothing replaced.
        trace().set_frame_limit(1000);
        const std::filesystem::path other = std::filesystem::path(dir.path().toStdU16String()) / "notes.asc";
        std::ofstream(other, std::ios::binary) << std::string(3 << 20, 'x');
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, w().feature<FilesFeature>()->open_trace_file(other));
        QCOMPARE(w().engine().store().size(), std::size_t{frames});
    }
};

TVR_QTEST_SUITE(LongTraceTest)
#include "long_trace_test.moc"
