// The plot in the window: a typed-in signal plotted live from the demo, marks and capture events on
// it, a picked point selecting its frame in the list and the list's selection moving the cursor,
// detaching it into a window of its own, and an opened trace plotted whole.
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/main_window.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/plot_panel.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

using namespace tvr;

namespace {

struct ManualClock : Clock {
    time_point at{std::chrono::seconds(1000)};
    time_point now() const override { return at; }
};

// Byte 1 of message 0x600 on any bus, as the user types it.
ByteSignal demo_byte()
{
    ByteSignal s;
    s.id = 0x600;
    s.layout.start_bit = 8;
    s.layout.length = 8;
    s.name = QStringLiteral("counter");
    return s;
}

} // namespace

class PlotWindowTest : public QObject {
    Q_OBJECT

    FakeDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<MainWindow> window;
    std::optional<ByteSignal> answer;
    ByteSignal asked_with;

    MainWindow& w() { return *window; }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
    }
    std::size_t row_of_current() const
    {
        return static_cast<std::size_t>(window->ui().grid->currentIndex().row());
    }

private slots:
    void init()
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>(dialogs, clock);
        window->tick_timer().stop();
        window->resize(1260, 900);
        window->show();
        window->set_byte_signal_asker([this](const ByteSignal& initial) {
            asked_with = initial;
            return answer;
        });
        QApplication::processEvents();
    }
    void cleanup()
    {
        window->engine().capture().saved();
        window.reset();
    }

    void plots_a_typed_in_signal_live_with_marks_and_events()
    {
        PlotPanel& panel = w().plot_panel();
        QVERIFY(panel.isHidden());
        w().ui().demo->click();
        ticks(3);
        // Cancelled: nothing is plotted and the panel stays hidden.
        w().plot_bytes();
        QVERIFY(panel.isHidden());
        answer = demo_byte();
        w().plot_bytes();
        QVERIFY(!panel.isHidden());
        QVERIFY(w().actions().plot->isChecked());
        QCOMPARE(panel.feed().size(), std::size_t{1});
        // The frames before the signal was added are read from the store, the new ones as they come.
        const std::size_t before = panel.feed().series(0).size();
        QVERIFY(before > 0);
        ticks(5);
        QVERIFY(panel.feed().series(0).size() > before);
        QVERIFY(panel.view().following());
        QVERIFY(panel.view().time_range().to >= panel.feed().series(0).back().time);
        QVERIFY(!panel.view().events().empty());
        QCOMPARE(panel.view().events().front().kind, PlotEventKind::start);

        w().ui().mark[1]->click();
        ticks(1);
        QCOMPARE(panel.view().marks().size(), std::size_t{1});
        QCOMPARE(panel.view().marks().front().number, 2u);

        w().ui().stop->click();
        ticks(1);
        QCOMPARE(panel.view().events().back().kind, PlotEventKind::stop);

        // View > Plot hides and shows the panel; the signals stay.
        w().actions().plot->trigger();
        QVERIFY(panel.isHidden());
        w().actions().plot->trigger();
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.feed().size(), std::size_t{1});
    }

    void picked_points_and_the_list_selection_lead_to_each_other()
    {
        w().ui().scroll_log->click();
        w().ui().demo->click();
        ticks(4);
        w().ui().stop->click();
        // Plot bytes starts from the selected row's message.
        w().ui().grid->selectRow(5);
        answer = demo_byte();
        w().plot_bytes();
        QCOMPARE(asked_with.id, w().engine().store()[w().engine().row_at(5).frame].id);
        PlotPanel& panel = w().plot_panel();
        const PlotSeries& series = panel.feed().series(0);
        QVERIFY(series.size() >= 3);

        // A picked point selects the frame that carries it.
        const double time = series.at(2).time;
        emit panel.view().point_picked(0, time);
        const Frame& selected =
            w().engine().store()[w().engine().row_at(static_cast<unsigned>(row_of_current())).frame];
        QCOMPARE(selected.id, 0x600u);
        QCOMPARE(static_cast<double>(selected.time) / w().engine().capture().tick_hz(), time);

        // Selecting a row moves the plot's cursor to its frame's time.
        w().ui().grid->selectRow(7);
        const Frame& row7 = w().engine().store()[w().engine().row_at(7).frame];
        QVERIFY(panel.view().cursor());
        QCOMPARE(*panel.view().cursor(), static_cast<double>(row7.time) / w().engine().capture().tick_hz());
    }

    void detaches_into_its_own_window_and_comes_back()
    {
        answer = demo_byte();
        w().plot_bytes();
        PlotPanel& panel = w().plot_panel();
        auto* detach = panel.findChild<QToolButton*>(QStringLiteral("plot_detach"));
        QVERIFY(detach);
        detach->click();
        QVERIFY(w().plot_detached());
        QVERIFY(panel.window() != &w());
        QVERIFY(panel.window()->isVisible());
        // Closing that window puts the plot back under the list.
        panel.window()->close();
        QApplication::processEvents();
        QVERIFY(!w().plot_detached());
        QCOMPARE(panel.window(), &w());
        QCOMPARE(panel.parentWidget(), w().findChild<QSplitter*>(QStringLiteral("plot_split")));
    }

    void database_signals_are_plotted_from_the_details_and_the_signal_rows()
    {
        // A database for the demo's 0x600: byte 1 as a scaled counter, bit 0 of byte 0 with texts.
        QTemporaryDir dir;
        const std::filesystem::path dbc = std::filesystem::path(dir.path().toStdString()) / "demo.dbc";
        {
            std::ofstream out(dbc, std::ios::binary);
            out << "VERSION \"\"\n\nBU_: ECU\n\n"
                   "BO_ 1536 Demo600: 8 ECU\n"
                   " SG_ Counter : 8|8@1+ (0.5,0) [0|127.5] \"km/h\" Vector__XXX\n"
                   " SG_ Flag : 0|1@1+ (1,0) [0|1] \"\" Vector__XXX\n\n"
                   "VAL_ 1536 Flag 0 \"Off\" 1 \"On\" ;\n";
        }
        w().signal_feature().load({dbc}, std::nullopt);
        QCOMPARE(w().signal_feature().databases().size(), std::size_t{1});
        w().ui().demo->click();
        ticks(3);
        w().ui().stop->click();

        // Frame details of 0x600's row offer Plot: every signal of the message is plotted.
        int row = -1;
        for (std::size_t r = 0; r < w().engine().row_count(); ++r) {
            if (w().engine().store()[w().engine().row_at(static_cast<unsigned>(r)).frame].id == 0x600) {
                row = static_cast<int>(r);
                break;
            }
        }
        QVERIFY(row >= 0);
        dialogs.answers.push_back(MessageAnswer::action);
        w().frame_details(static_cast<unsigned>(row));
        QCOMPARE(dialogs.shown.back().action, std::string("Plot"));
        PlotPanel& panel = w().plot_panel();
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.feed().size(), std::size_t{2});
        QCOMPARE(panel.feed().signal(0).name, std::string("Demo600.Counter"));
        QCOMPARE(panel.feed().signal(0).unit, std::string("km/h"));
        QCOMPARE(panel.feed().signal(1).labels.size(), std::size_t{2});
        const PlotSeries& counter = panel.feed().series(0);
        QVERIFY(counter.size() > 0);
        // The plotted value is the decoded one: byte 1 times 0.5.
        std::size_t checked = 0;
        for (const Frame& f : w().engine().store()) {
            if (f.id != 0x600)
                continue;
            QCOMPARE(counter.at(checked).value, f.data[1] * 0.5);
            if (++checked == counter.size())
                break;
        }
        QVERIFY(checked > 0);

        // One signal from its own row, expanded in one-row-per-message mode.
        panel.feed().clear_signals();
        panel.view().signals_changed();
        QVERIFY(w().signal_feature().toggle(row));
        const int signal_row = row + 1;
        const SignalRowsModel::Row r = w().signal_feature().rows().row(signal_row);
        QCOMPARE(r.source, row);
        QVERIFY(r.signal >= 0);
        w().plot_message_signals(r.source, r.signal);
        QCOMPARE(panel.feed().size(), std::size_t{1});
        QCOMPARE(panel.feed().signal(0).name,
                 "Demo600." + w().signal_feature()
                                  .rows()
                                  .message_at(row)
                                  ->message->signal_list[static_cast<std::size_t>(r.signal)]
                                  .name);
    }

    void an_opened_trace_is_plotted_whole()
    {
        answer = demo_byte();
        w().plot_bytes();
        QTemporaryDir dir;
        const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / "trace.asc";
        {
            std::ofstream out(path, std::ios::binary);
            out << "base hex timestamps absolute\r\nno internal events logged\r\n";
            for (int i = 0; i < 50; ++i)
                out << i / 10 << "." << (i % 10) << "00000 1 600 Rx d 2 00 " << std::hex << (i * 3 % 256)
                    << std::dec << "\r\n";
            out << "// NELVAR_MARKER 2.500000 1\r\n";
        }
        w().open_trace_file(path);
        PlotPanel& panel = w().plot_panel();
        const PlotSeries& series = panel.feed().series(0);
        QCOMPARE(series.size(), std::size_t{50});
        QCOMPARE(series.at(10).time, 1.0);
        QCOMPARE(series.at(10).value, 30.0);
        QCOMPARE(panel.view().marks().size(), std::size_t{1});
        QCOMPARE(panel.view().marks().front().time, 2.5);
    }
};

TVR_QTEST_SUITE(PlotWindowTest)

#include "plot_window_test.moc"
