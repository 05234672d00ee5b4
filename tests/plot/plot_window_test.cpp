// The plot in the window: a typed-in signal plotted live from the demo, marks and capture events on
// it, a picked point selecting its frame in the list and the list's selection moving the cursor,
// detaching it into a window of its own, and an opened trace plotted whole. Also the mends: One lane
// with plotted signals, a database signal read from its row's bus alone, and the program ending once
// the window is closed with the plot detached.
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/analysis/analysis_feature.h"
#include "ui/files/files_feature.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/plot/signal_chooser.h"
#include "ui/shell/main_window.h"
#include "ui/shell/termination.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <fstream>
#include <map>
#include <qcustomplot.h>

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

// Runs the application's own event loop, as the program does, after `first`; true when the loop
// ended by itself (the program would exit), false when it still ran after five seconds.
bool event_loop_ends(const std::function<void()>& first)
{
    bool timed_out = false;
    QTimer::singleShot(0, qApp, first);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&timed_out] {
        timed_out = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QApplication::exec();
    return !timed_out;
}

// Message 0x600 on two buses at once, each with its own counter in byte 1: 20 frames per bus.
void write_two_bus_trace(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "base hex timestamps absolute\r\nno internal events logged\r\n";
    for (int i = 0; i < 20; ++i) {
        out << i / 10 << "." << (i % 10) << "00000 1 600 Rx d 2 00 " << std::hex << i << std::dec << "\r\n";
        out << i / 10 << "." << (i % 10) << "50000 2 600 Rx d 2 00 " << std::hex << (0x80 + i) << std::dec
            << "\r\n";
    }
}

void write_demo_dbc(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "VERSION \"\"\n\nBU_: ECU\n\n"
           "BO_ 1536 Demo600: 8 ECU\n"
           " SG_ Counter : 8|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
           " SG_ Flag : 0|1@1+ (1,0) [0|1] \"\" Vector__XXX\n\n"
           "VAL_ 1536 Flag 0 \"Off\" 1 \"On\" ;\n";
}

// The demo message among 400 others, as a vehicle database has them.
void write_large_dbc(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "VERSION \"\"\n\nBU_: ECU\n\n"
           "BO_ 1536 Demo600: 8 ECU\n"
           " SG_ Counter : 8|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
           " SG_ Flag : 0|1@1+ (1,0) [0|1] \"\" Vector__XXX\n\n";
    for (int i = 0; i < 400; ++i)
        out << "BO_ " << 0x100 + i << " Body" << i << ": 8 ECU\n"
            << " SG_ Level" << i << " : 0|8@1+ (1,0) [0|255] \"%\" Vector__XXX\n"
            << " SG_ Speed" << i << " : 8|16@1+ (0.1,0) [0|6553.5] \"km/h\" Vector__XXX\n\n";
}

// The listed rows of a chooser: messages, and signals under them, that the search leaves shown.
std::vector<QString> shown_rows(const QTreeWidget& tree)
{
    std::vector<QString> rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree.topLevelItem(i);
        if (item->isHidden())
            continue;
        rows.push_back(item->text(0));
        for (int c = 0; c < item->childCount(); ++c)
            if (!item->child(c)->isHidden())
                rows.push_back(item->text(0) + QStringLiteral(".") + item->child(c)->text(0));
    }
    return rows;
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
        window->feature<PlotFeature>()->set_byte_signal_asker([this](const ByteSignal& initial) {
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
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        QVERIFY(panel.isHidden());
        w().ui().demo->click();
        ticks(3);
        // Cancelled: nothing is plotted and the panel stays hidden.
        w().feature<PlotFeature>()->plot_bytes();
        QVERIFY(panel.isHidden());
        answer = demo_byte();
        w().feature<PlotFeature>()->plot_bytes();
        QVERIFY(!panel.isHidden());
        QVERIFY(w().action("plot_action")->isChecked());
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
        w().action("plot_action")->trigger();
        QVERIFY(panel.isHidden());
        w().action("plot_action")->trigger();
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.feed().size(), std::size_t{1});
    }

    void bus_load_lanes_follow_a_live_capture()
    {
        w().ui().demo->click();
        AnalysisFeature& analysis = *w().feature<AnalysisFeature>();
        while (analysis.bus_load().bins(0).size() < 3)
            ticks(1);
        analysis.plot_bus_load();
        const PlotFeed& feed = w().feature<PlotFeature>()->panel().feed();
        QCOMPARE(feed.size(), std::size_t{2});
        QCOMPARE(feed.signal(0).name, std::string("Bus load CAN0"));
        // The second still filling is not drawn yet.
        const std::size_t before = feed.series(0).size();
        QVERIFY(before >= 1);
        QCOMPARE(feed.series(0).back().time, static_cast<double>(analysis.bus_load().bins(0).size() - 2));
        while (analysis.bus_load().bins(0).size() < 6)
            ticks(1);
        ticks(1);
        QCOMPARE(feed.size(), std::size_t{2});
        QCOMPARE(feed.series(0).size(), before + 3);
        QCOMPARE(feed.series(0).back().time, static_cast<double>(analysis.bus_load().bins(0).size() - 2));
        QVERIFY(feed.series(0).back().value > 0);
        QVERIFY(feed.series(1).size() > 1);

        // A lane the user removes stays away while the others go on.
        w().feature<PlotFeature>()->panel().remove_signal(1);
        const std::size_t kept = feed.series(0).size();
        while (analysis.bus_load().bins(0).size() < 8)
            ticks(1);
        ticks(1);
        QCOMPARE(feed.size(), std::size_t{1});
        QCOMPARE(feed.series(0).size(), kept + 2);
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
        w().feature<PlotFeature>()->plot_bytes();
        QCOMPARE(asked_with.id, w().engine().store()[w().engine().row_at(5).frame].id);
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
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
        w().feature<PlotFeature>()->plot_bytes();
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        auto* detach = panel.findChild<QToolButton*>(QStringLiteral("plot_detach"));
        QVERIFY(detach);
        detach->click();
        QVERIFY(w().feature<PlotFeature>()->detached());
        QVERIFY(panel.window() != &w());
        QVERIFY(panel.window()->isVisible());
        // Closing that window puts the plot back under the list.
        panel.window()->close();
        QApplication::processEvents();
        QVERIFY(!w().feature<PlotFeature>()->detached());
        QCOMPARE(panel.window(), &w());
        QCOMPARE(panel.parentWidget(), w().findChild<QSplitter*>(QStringLiteral("plot_split")));
    }

    void one_lane_draws_the_plotted_signals_together_with_a_legend()
    {
        answer = demo_byte();
        w().feature<PlotFeature>()->plot_bytes();
        answer->name = QStringLiteral("second");
        answer->layout.start_bit = 16;
        w().feature<PlotFeature>()->plot_bytes();
        w().ui().demo->click();
        ticks(3);
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        QCustomPlot& plot = panel.view().plot();
        QCOMPARE(plot.axisRectCount(), 2);
        // On, off and on again: the lanes are made anew each time, the legend with them.
        for (bool on : {true, false, true}) {
            panel.overlay_button()->click();
            ticks(1);
            QCOMPARE(panel.view().overlay(), on);
            QCOMPARE(plot.axisRectCount(), on ? 1 : 2);
            if (on) {
                QVERIFY(plot.legend && plot.legend->visible());
                QCOMPARE(plot.legend->itemCount(), 2);
            }
            QVERIFY(!panel.view().plot().toPixmap().isNull());
        }
        // Signals added and removed while in one lane.
        answer->name = QStringLiteral("third");
        w().feature<PlotFeature>()->plot_bytes();
        QCOMPARE(plot.legend->itemCount(), 3);
        panel.remove_signal(0);
        QCOMPARE(plot.legend->itemCount(), 2);
    }

    void the_plot_takes_the_window_theme()
    {
        // Share of the plot's pixels that are near white, as the window paints it.
        const auto white_share = [this] {
            const QImage image = w().feature<PlotFeature>()->panel().view().plot().grab().toImage();
            qsizetype white = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    white += QColor(image.pixel(x, y)).lightness() > 240 ? 1 : 0;
            return static_cast<double>(white) / static_cast<double>(image.width() * image.height());
        };
        answer = demo_byte();
        w().feature<PlotFeature>()->plot_bytes();
        answer->name = QStringLiteral("second");
        answer->layout.start_bit = 16;
        w().feature<PlotFeature>()->plot_bytes();
        w().ui().demo->click();
        ticks(5);
        w().ui().stop->click();
        PlotView& view = w().feature<PlotFeature>()->panel().view();
        view.set_cursor(view.time_range().from + view.time_range().width() / 2);
        QApplication::processEvents();
        QVERIFY(white_share() > 0.5);
        // Dark: no white field in the dark window, and the texts and cursor are light on it.
        w().set_theme(Theme::dark);
        QApplication::processEvents();
        QVERIFY2(white_share() < 0.01, qPrintable(QString::number(white_share())));
        QCPAxis* values = view.plot().axisRect(0)->axis(QCPAxis::atLeft);
        QVERIFY(values->tickLabelColor().lightness() > 180);
        QVERIFY(values->labelColor().lightness() > 180);
        bool light_cursor = false;
        for (int i = 0; i < view.plot().itemCount(); ++i)
            if (auto* line = qobject_cast<QCPItemLine*>(view.plot().item(i)))
                light_cursor = light_cursor || line->pen().color().lightness() > 180;
        QVERIFY(light_cursor);
        // Lanes made anew (one lane, with its legend) keep the theme.
        w().feature<PlotFeature>()->panel().overlay_button()->click();
        QApplication::processEvents();
        QVERIFY(white_share() < 0.01);
        QVERIFY(view.plot().legend && view.plot().legend->brush().color().lightness() < 60);
        // Detached, the plot's own window is dark too, and follows the theme there.
        w().feature<PlotFeature>()->set_detached(true);
        QWidget* own = w().feature<PlotFeature>()->panel().window();
        QVERIFY(own != &w());
        QVERIFY(own->palette().color(QPalette::Window).lightness() < 60);
        w().set_theme(Theme::light);
        QApplication::processEvents();
        QVERIFY(own->palette().color(QPalette::Window).lightness() > 200);
        QVERIFY(white_share() > 0.5);
        w().feature<PlotFeature>()->set_detached(false);
    }

    void a_signal_plotted_from_a_row_is_that_bus_signal()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder(dir.path().toStdString());
        write_demo_dbc(folder / "demo.dbc");
        write_two_bus_trace(folder / "two_buses.asc");
        (*w().feature<SignalFeature>()).load({folder / "demo.dbc"}, std::nullopt);
        w().feature<FilesFeature>()->open_trace_file(folder / "two_buses.asc");
        const Engine& e = w().engine();
        // One row per message: 0x600 has a row on each bus.
        std::map<std::uint8_t, int> row_of_bus;
        for (std::size_t r = 0; r < e.row_count(); ++r) {
            const Frame& f = e.store()[e.row_at(static_cast<unsigned>(r)).frame];
            if (f.id == 0x600)
                row_of_bus[f.bus] = static_cast<int>(r);
        }
        QCOMPARE(row_of_bus.size(), std::size_t{2});
        const auto [second_bus, second_row] = *row_of_bus.rbegin();
        const auto expected = [&](std::uint8_t bus) {
            std::vector<double> values;
            for (const Frame& f : e.store())
                if (f.id == 0x600 && f.bus == bus)
                    values.push_back(f.data[1]);
            return values;
        };
        const auto plotted = [](const PlotSeries& series) {
            std::vector<double> values;
            for (std::size_t i = 0; i < series.size(); ++i)
                values.push_back(series.at(i).value);
            return values;
        };

        // The Counter of the second bus's row: that bus's 20 values alone, and its lane says so.
        w().feature<PlotFeature>()->plot_message_signals(second_row, 0);
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        QCOMPARE(panel.feed().size(), std::size_t{1});
        QCOMPARE(panel.feed().signal(0).bus, std::optional<std::uint8_t>(second_bus));
        QCOMPARE(plotted(panel.feed().series(0)), expected(second_bus));
        const QString bus_name = QStringLiteral("CAN%1").arg(second_bus);
        QVERIFY2(panel.view().plot().axisRect(0)->axis(QCPAxis::atLeft)->label().startsWith(bus_name),
                 qPrintable(panel.view().plot().axisRect(0)->axis(QCPAxis::atLeft)->label()));
        // The frame details' Plot takes every signal of the message, again of the row's bus alone.
        panel.feed().clear_signals();
        dialogs.answers.push_back(MessageAnswer::action);
        w().frame_details(static_cast<unsigned>(second_row));
        QCOMPARE(panel.feed().size(), std::size_t{2});
        for (std::size_t i = 0; i < 2; ++i)
            QCOMPARE(panel.feed().signal(i).bus, std::optional<std::uint8_t>(second_bus));

        // For all buses: one line per bus, each with its own values.
        panel.feed().clear_signals();
        w().feature<PlotFeature>()->plot_message_signals(second_row, 0, true);
        QCOMPARE(panel.feed().size(), std::size_t{2});
        for (std::size_t i = 0; i < 2; ++i) {
            const std::uint8_t bus = std::next(row_of_bus.begin(), static_cast<std::ptrdiff_t>(i))->first;
            QCOMPARE(panel.feed().signal(i).bus, std::optional<std::uint8_t>(bus));
            QCOMPARE(plotted(panel.feed().series(i)), expected(bus));
        }
    }

    void the_signals_menu_adds_database_signals_for_the_chosen_bus()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder(dir.path().toStdString());
        write_large_dbc(folder / "vehicle.dbc");
        write_two_bus_trace(folder / "two_buses.asc");
        PlotFeature& plot = *w().feature<PlotFeature>();
        PlotPanel& panel = plot.panel();
        auto* signals_button = panel.findChild<QToolButton*>(QStringLiteral("plot_signals"));
        QAction* add = nullptr;
        for (QAction* a : signals_button->menu()->actions())
            if (a->objectName() == QStringLiteral("plot_add_signal"))
                add = a;
        // Nothing plotted yet, the menu offers to add; without a database it says where one comes from.
        QVERIFY(add && signals_button->isEnabled() && add->isEnabled());
        const std::size_t boxes = dialogs.shown.size();
        add->trigger();
        QCOMPARE(dialogs.shown.size(), boxes + 1);
        QVERIFY(dialogs.shown.back().text.find("Load database") != std::string::npos);

        w().feature<SignalFeature>()->load({folder / "vehicle.dbc"}, std::nullopt);
        w().feature<FilesFeature>()->open_trace_file(folder / "two_buses.asc");
        const Engine& e = w().engine();
        std::vector<std::uint8_t> buses;
        for (const Frame& f : e.store())
            if (std::find(buses.begin(), buses.end(), f.bus) == buses.end())
                buses.push_back(f.bus);
        std::sort(buses.begin(), buses.end());
        QCOMPARE(buses.size(), std::size_t{2});
        const auto expected = [&](std::uint8_t bus) {
            std::vector<double> values;
            for (const Frame& f : e.store())
                if (f.bus == bus)
                    values.push_back(f.data[1]);
            return values;
        };
        const auto plotted = [](const PlotSeries& series) {
            std::vector<double> values;
            for (std::size_t i = 0; i < series.size(); ++i)
                values.push_back(series.at(i).value);
            return values;
        };

        // The chooser over 401 messages: a signal's name, a message's name or its identifier finds it.
        struct Seen {
            std::size_t messages = 0;
            std::vector<QString> by_signal, by_message, by_id, by_words;
            int first_bus = -1;
        } seen;
        plot.set_signal_asker([&](const std::vector<ChooserMessage>& messages) {
            SignalChooser chooser(messages);
            seen.messages = messages.size();
            chooser.set_search(QStringLiteral("counter"));
            seen.by_signal = shown_rows(*chooser.tree());
            chooser.set_search(QStringLiteral("demo600"));
            seen.by_message = shown_rows(*chooser.tree());
            chooser.set_search(QStringLiteral("0x600"));
            seen.by_id = shown_rows(*chooser.tree());
            chooser.set_search(QStringLiteral("body12 speed"));
            seen.by_words = shown_rows(*chooser.tree());
            chooser.set_search(QString());
            chooser.select(QStringLiteral("Demo600"), QStringLiteral("Counter"));
            seen.first_bus = chooser.bus_box()->currentData().toInt();
            chooser.bus_box()->setCurrentIndex(chooser.bus_box()->findData(static_cast<int>(buses[1])));
            return chooser.value();
        });
        add->trigger();
        QCOMPARE(seen.messages, std::size_t{401});
        QCOMPARE(seen.by_signal, (std::vector<QString>{"Demo600", "Demo600.Counter"}));
        QCOMPARE(seen.by_message, (std::vector<QString>{"Demo600", "Demo600.Counter", "Demo600.Flag"}));
        QCOMPARE(seen.by_id, seen.by_message);
        QCOMPARE(seen.by_words.size(), std::size_t{22}); // Body12 and Body120..129, each with its Speed
        QCOMPARE(seen.by_words[0], QStringLiteral("Body12"));
        QCOMPARE(seen.by_words[1], QStringLiteral("Body12.Speed12"));
        QCOMPARE(seen.first_bus, static_cast<int>(buses[0])); // the first bus the message was seen on
        // Plotted for the chosen bus: that bus's values alone, and its name says which bus.
        QCOMPARE(panel.feed().size(), std::size_t{1});
        QCOMPARE(panel.feed().signal(0).bus, std::optional<std::uint8_t>(buses[1]));
        QCOMPARE(QString::fromStdString(shown_name(panel.feed().signal(0))),
                 QStringLiteral("CAN%1: Demo600.Counter").arg(buses[1]));
        QCOMPARE(plotted(panel.feed().series(0)), expected(buses[1]));
        QVERIFY(!panel.isHidden());

        // A whole message on every bus it was seen on: a line per signal and bus, each with its own values.
        panel.feed().clear_signals();
        plot.set_signal_asker([](const std::vector<ChooserMessage>& messages) {
            SignalChooser chooser(messages);
            chooser.select(QStringLiteral("Demo600"));
            chooser.bus_box()->setCurrentIndex(chooser.bus_box()->findData(-1));
            return chooser.value();
        });
        add->trigger();
        QCOMPARE(panel.feed().size(), std::size_t{4});
        for (std::size_t i = 0; i < 2; ++i) {
            QCOMPARE(panel.feed().signal(2 * i).bus, std::optional<std::uint8_t>(buses[i]));
            QCOMPARE(panel.feed().signal(2 * i + 1).name, std::string("Demo600.Flag"));
            QCOMPARE(plotted(panel.feed().series(2 * i)), expected(buses[i]));
        }
        // The menu still removes them, one by one.
        QStringList removes;
        for (QAction* a : signals_button->menu()->actions())
            if (a->text().startsWith(QStringLiteral("Remove ")))
                removes.append(a->text());
        QCOMPARE(removes.size(), 5); // four signals and "Remove all"
        QVERIFY(removes.contains(QStringLiteral("Remove CAN%1: Demo600.Counter").arg(buses[1])));
    }

    void the_program_ends_when_the_window_closes_with_the_plot_detached()
    {
        answer = demo_byte();
        w().feature<PlotFeature>()->plot_bytes();
        w().feature<PlotFeature>()->set_detached(true);
        QWidget* plot_window = w().feature<PlotFeature>()->panel().window();
        QVERIFY(plot_window != &w() && plot_window->isVisible());
        // The main window closed while the plot is out: the plot goes with it and the program ends.
        QVERIFY(event_loop_ends([this] { w().close(); }));
        QVERIFY(!w().feature<PlotFeature>()->detached());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), top->metaObject()->className());

        // Closing the plot's own window first, then the main window: the same.
        window->show();
        w().feature<PlotFeature>()->set_detached(true);
        QVERIFY(event_loop_ends([this] {
            w().feature<PlotFeature>()->panel().window()->close();
            QTimer::singleShot(50, &w(), [this] { w().close(); });
        }));
        QVERIFY(!w().isVisible());
    }

    void a_termination_request_after_the_window_closed_ends_the_program()
    {
#ifdef _WIN32
        QSKIP("Windows ends a window program through its window messages");
#else
        // Something else keeps the program running after the window closed: a request to end it
        // from outside is not lost on the closed window.
        close_on_termination(w());
        QApplication::setQuitOnLastWindowClosed(false);
        const bool ended = event_loop_ends([this] {
            w().close();
            ::raise(SIGTERM);
        });
        QApplication::setQuitOnLastWindowClosed(true);
        QVERIFY(ended);
#endif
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
        (*w().feature<SignalFeature>()).load({dbc}, std::nullopt);
        QCOMPARE((*w().feature<SignalFeature>()).databases().size(), std::size_t{1});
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
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.feed().size(), std::size_t{2});
        QCOMPARE(panel.feed().signal(0).name, std::string("Demo600.Counter"));
        QCOMPARE(panel.feed().signal(0).unit, std::string("km/h"));
        QCOMPARE(panel.feed().signal(1).labels.size(), std::size_t{2});
        const PlotSeries& counter = panel.feed().series(0);
        QVERIFY(counter.size() > 0);
        // The plotted value is the decoded one: byte 1 times 0.5, of the row's bus.
        const std::uint8_t bus =
            w().engine().store()[w().engine().row_at(static_cast<unsigned>(row)).frame].bus;
        std::size_t checked = 0;
        for (const Frame& f : w().engine().store()) {
            if (f.id != 0x600 || f.bus != bus)
                continue;
            QCOMPARE(counter.at(checked).value, f.data[1] * 0.5);
            if (++checked == counter.size())
                break;
        }
        QVERIFY(checked > 0);

        // One signal from its own row, expanded in one-row-per-message mode.
        panel.feed().clear_signals();
        panel.view().signals_changed();
        QVERIFY((*w().feature<SignalFeature>()).toggle(row));
        const int signal_row = row + 1;
        const SignalRowsModel::Row r = (*w().feature<SignalFeature>()).rows().row(signal_row);
        QCOMPARE(r.source, row);
        QVERIFY(r.signal >= 0);
        w().feature<PlotFeature>()->plot_message_signals(r.source, r.signal);
        QCOMPARE(panel.feed().size(), std::size_t{1});
        QCOMPARE(panel.feed().signal(0).name,
                 "Demo600." + (*w().feature<SignalFeature>())
                                  .rows()
                                  .message_at(row)
                                  ->message->signal_list[static_cast<std::size_t>(r.signal)]
                                  .name);
    }

    void an_opened_trace_is_plotted_whole()
    {
        answer = demo_byte();
        w().feature<PlotFeature>()->plot_bytes();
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
        w().feature<FilesFeature>()->open_trace_file(path);
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        const PlotSeries& series = panel.feed().series(0);
        QCOMPARE(series.size(), std::size_t{50});
        QCOMPARE(series.at(10).time, 1.0);
        QCOMPARE(series.at(10).value, 30.0);
        QCOMPARE(panel.view().marks().size(), std::size_t{1});
        QCOMPARE(panel.view().marks().front().time, 2.5);
        // Shown whole, and not following: nothing more comes.
        QVERIFY(!panel.view().following());
        QVERIFY(panel.view().time_range().from <= 0.0 && panel.view().time_range().to >= 4.9);
    }

    void csv_and_read_out_give_values_as_the_decoder_prints_them()
    {
        QTemporaryDir dir;
        const std::filesystem::path folder(dir.path().toStdString());
        {
            std::ofstream out(folder / "tenths.dbc", std::ios::binary);
            out << "VERSION \"\"\n\nBU_: ECU\n\nBO_ 1536 Demo600: 8 ECU\n"
                   " SG_ Tenths : 8|8@1+ (0.1,0) [0|25.5] \"V\" Vector__XXX\n";
        }
        write_two_bus_trace(folder / "two_buses.asc");
        w().feature<SignalFeature>()->load({folder / "tenths.dbc"}, std::nullopt);
        w().feature<FilesFeature>()->open_trace_file(folder / "two_buses.asc");
        PlotPanel& panel = w().feature<PlotFeature>()->panel();
        panel.view().set_cursor(0.35);
        w().feature<PlotFeature>()->plot_message_signals(0, 0);
        // The read-out names the signal plotted after the cursor was set, with its unit.
        QVERIFY2(panel.cursor_label()->text().contains(QStringLiteral("Demo600.Tenths = 0.3")),
                 qPrintable(panel.cursor_label()->text()));
        panel.view().set_second_cursor(0.95);
        QVERIFY2(panel.cursor_label()->text().contains(QStringLiteral(" V")),
                 qPrintable(panel.cursor_label()->text()));
        const QString csv = dir.filePath(QStringLiteral("plot.csv"));
        panel.view().save_csv(csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Raw 3 times 0.1 is 0.30000000000000004 as a double; the decoder prints 0.3.
        QVERIFY2(text.contains(QStringLiteral("0.300000,0.3\r\n")), qPrintable(text.left(300)));
        QVERIFY(!text.contains(QStringLiteral("0000000")));
    }
};

TVR_QTEST_SUITE(PlotWindowTest)

#include "plot_window_test.moc"
