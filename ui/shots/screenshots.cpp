// Writes screenshots of the window for the README and the manual: the CAN demo, the LIN demo, a
// frame's details box, plotted signals and their statistics, the dark theme with Find open, and the
// window at the size it opens with on small and scaled screens, there also with four plotted lanes in
// both layouts and both themes, the plot beside the list and in a tab, and the list scrolled sideways;
// the Add signal chooser. Run through scripts/screenshots.sh, which
// sets the scale factor.
//   tracelet-screenshots <output folder>            the shots at the scale factor given
//   tracelet-screenshots <output folder> --screen   only screen_1366x768.png (run at scale 1)
#include "engine/engine.h"
#include "ui/analysis/analysis_feature.h"
#include "ui/analysis/stats_panel.h"
#include "ui/common/dialogs.h"
#include "ui/find/find_bar.h"
#include "ui/find/find_feature.h"
#include "ui/list/details.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/plot/signal_chooser.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"
#include "ui/transport/transport_feature.h"
#include "ui/transport/transport_model.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// Nothing may block while the pictures are taken: every question is answered Yes, nothing is chosen.
struct Unattended : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message& box) override
    {
        return box.buttons == tvr::MessageButtons::yes_no ? tvr::MessageAnswer::yes : tvr::MessageAnswer::ok;
    }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    if (widget.grab().save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

void run_demo(tvr::MainWindow& window, int ticks)
{
    window.engine().start_capture(true);
    for (int i = 0; i < ticks; ++i) {
        window.tick();
        if (i == ticks / 2)
            window.engine().add_marker(1);
    }
}

// Plots the named signals of the demo's EngineStatus and WheelSpeeds (a database loaded).
void plot_demo_signals(tvr::MainWindow& window, tvr::SignalFeature& signals_of,
                       std::initializer_list<std::string_view> wanted)
{
    for (const char* name : {"EngineStatus", "WheelSpeeds"}) {
        tvr::SignalRowsModel& rows = signals_of.rows();
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (!rows.data(rows.index(r, rows.message_column()), Qt::DisplayRole)
                     .toString()
                     .endsWith(QLatin1String(name)))
                continue;
            const int source = rows.row(r).source;
            const tvr::DecodedMessage* message = rows.message_at(source);
            for (std::size_t i = 0; message && i < message->message->signal_list.size(); ++i) {
                const std::string& signal = message->message->signal_list[i].name;
                if (std::find(wanted.begin(), wanted.end(), signal) != wanted.end())
                    window.feature<tvr::PlotFeature>()->plot_message_signals(source, static_cast<int>(i));
            }
            break;
        }
    }
}

// The window at the size it opens with on a screen, with the demo, its database and four lanes, in
// the full and the compact layout and in both themes: `prefix`_full_light.png and so on.
bool layout_shots(tvr::MainWindow& window, const QString& prefix, QSize available)
{
    tvr::SignalFeature& signals_of = *window.feature<tvr::SignalFeature>();
    signals_of.load({std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc"}, std::nullopt);
    window.resize(tvr::MainWindow::initial_size(available));
    run_demo(window, 40);
    plot_demo_signals(window, signals_of, {"EngineSpeed", "CoolantTemp", "GearPosition", "WheelFL"});
    run_demo(window, 20);
    window.engine().stop_capture();
    bool ok = true;
    for (const bool compact : {false, true})
        for (const bool dark : {false, true}) {
            // Chosen as a user chooses it, so that the full layout stays where it would not fit.
            QAction* choice = window.findChild<QAction*>(QStringLiteral("compact_controls"));
            if (choice && window.compact() != compact)
                choice->trigger();
            window.set_theme(dark ? tvr::Theme::dark : tvr::Theme::light);
            QApplication::processEvents();
            ok = save(window, prefix + (compact ? QStringLiteral("_compact") : QStringLiteral("_full")) +
                                  (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))) &&
                 ok;
        }
    window.set_compact(false);
    window.set_theme(tvr::Theme::light);
    // The plot beside the list (the list scrolled to its Data column, the identifier and the name
    // kept at its left edge) and in a tab of its own, as View > Plot position puts it.
    tvr::PlotFeature& plot = *window.feature<tvr::PlotFeature>();
    for (const auto& [place, name] :
         {std::pair{tvr::Place::right_of_list, "_beside"}, std::pair{tvr::Place::list_tab, "_tab"}}) {
        plot.set_position(place);
        QApplication::processEvents();
        for (const bool dark : {false, true}) {
            window.set_theme(dark ? tvr::Theme::dark : tvr::Theme::light);
            ok = save(window, prefix + QLatin1String(name) +
                                  (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))) &&
                 ok;
        }
    }
    plot.set_position(tvr::Place::beside_list);
    window.set_theme(tvr::Theme::light);
    window.feature<tvr::PlotFeature>()->show_plot(false);
    // The list scrolled sideways to the Cycle column: the identifier and the name stay at its left.
    QTableView* grid = window.ui().grid;
    grid->scrollTo(grid->model()->index(0, signals_of.rows().cycle_column()));
    QApplication::processEvents();
    ok = save(window, prefix + QStringLiteral("_scrolled_light.png")) && ok;
    grid->horizontalScrollBar()->setValue(0);
    window.feature<tvr::PlotFeature>()->panel().feed().clear_signals();
    window.feature<tvr::PlotFeature>()->panel().view().signals_changed();
    signals_of.remove(0);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The pictures show the program as first installed: no remembered settings or databases, and
    // nothing written to the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const bool screen_only = argc == 3 && std::strcmp(argv[2], "--screen") == 0;
    if (argc != 2 && !screen_only) {
        std::fprintf(stderr, "usage: tracelet-screenshots <output folder> [--screen]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    Unattended dialogs;
    tvr::MainWindow window(dialogs);
    window.tick_timer().stop();
    window.resize(1260, 820);
    window.show();
    bool ok = true;

    if (screen_only) {
        // 1366 x 768 with a taskbar: the window opens at nine tenths of the free area.
        window.resize(tvr::MainWindow::initial_size(QSize(1366, 728)));
        window.ui().scroll_log->click();
        run_demo(window, 40);
        window.feature<tvr::FindFeature>()->bar().open_find();
        const bool screen = save(window, out + QStringLiteral("/screen_1366x768.png"));
        window.feature<tvr::FindFeature>()->bar().hide();
        window.ui().scroll_log->click();
        return layout_shots(window, out + QStringLiteral("/layout_1366x768"), QSize(1366, 728)) && screen ? 0
                                                                                                          : 1;
    }

    // A 2560 x 1440 screen at 200 % with four lanes, before anything else is plotted.
    ok = layout_shots(window, out + QStringLiteral("/layout_2560x1440_200"), QSize(1280, 680)) && ok;
    window.ui().clear->click();
    window.resize(1260, 820);

    run_demo(window, 40);
    window.engine().stop_capture();
    ok = save(window, out + QStringLiteral("/can_demo.png")) && ok;

    // The details of a frame, as a double-click on its row shows them.
    QMessageBox details(QMessageBox::NoIcon, QStringLiteral("Frame details"),
                        QString::fromStdString(
                            tvr::frame_details_text(window.engine().store()[window.engine().row_at(0).frame],
                                                    window.engine().capture().tick_hz()))
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                        QMessageBox::Ok, &window);
    details.show();
    details.adjustSize();
    ok = save(details, out + QStringLiteral("/frame_details.png")) && ok;
    details.hide();

    window.ui().scroll_log->click();
    ok = save(window, out + QStringLiteral("/can_scroll_log.png")) && ok;
    window.ui().scroll_log->click();

    // Names and live signal values with the demo's database, two messages expanded.
    tvr::SignalFeature& signals_of = (*window.feature<tvr::SignalFeature>());
    signals_of.load({std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc"}, std::nullopt);
    run_demo(window, 40);
    window.engine().stop_capture();
    for (const char* name : {"EngineStatus", "BodyPages"}) {
        tvr::SignalRowsModel& rows = signals_of.rows();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.data(rows.index(r, rows.message_column()), Qt::DisplayRole)
                    .toString()
                    .endsWith(QLatin1String(name))) {
                signals_of.toggle(r);
                break;
            }
    }
    ok = save(window, out + QStringLiteral("/signals_demo.png")) && ok;

    // Signals > Add signal... in the plot: the chooser searched for the wheel speeds.
    {
        tvr::SignalChooser chooser(window.feature<tvr::PlotFeature>()->chooser_messages(), &window);
        chooser.set_search(QStringLiteral("wheel"));
        chooser.select(QStringLiteral("WheelSpeeds"), QStringLiteral("WheelFL"));
        chooser.show();
        ok = save(chooser, out + QStringLiteral("/signal_chooser.png")) && ok;
    }

    // Three signals plotted live from the demo, with a mark and the cursor on a point.
    window.resize(1260, 1060);
    run_demo(window, 10);
    window.ui().mark[0]->click();
    run_demo(window, 30);
    plot_demo_signals(window, signals_of, {"EngineSpeed", "GearPosition", "WheelFL"});
    run_demo(window, 1);
    QApplication::processEvents();
    tvr::PlotView& plot = window.feature<tvr::PlotFeature>()->panel().view();
    plot.set_cursor(plot.time_range().from + plot.time_range().width() * 0.6);
    ok = save(window, out + QStringLiteral("/plot_demo.png")) && ok;

    // The same signals' statistics between two cursors, with the buses' load and the load lanes.
    window.resize(1260, 1400);
    tvr::AnalysisFeature& analysis = *window.feature<tvr::AnalysisFeature>();
    analysis.plot_bus_load();
    analysis.show_statistics(true);
    QApplication::processEvents();
    // The list gives most of its height to the plot and the statistics, the plot most of its own.
    tvr::PlotPanel& plot_panel = window.feature<tvr::PlotFeature>()->panel();
    if (auto* split = qobject_cast<QSplitter*>(plot_panel.parentWidget())) {
        QList<int> sizes(split->count(), 0);
        sizes[0] = 260;
        sizes[split->indexOf(&plot_panel)] = 900;
        split->setSizes(sizes);
    }
    if (auto* below = plot_panel.findChild<QSplitter*>(QStringLiteral("plot_below")))
        below->setSizes({520, 380});
    analysis.panel().set_span(tvr::StatsPanel::Span::cursors);
    plot.set_cursor(plot.time_range().from + plot.time_range().width() * 0.2);
    plot.set_second_cursor(plot.time_range().from + plot.time_range().width() * 0.8);
    QApplication::processEvents();
    ok = save(window, out + QStringLiteral("/analysis_demo.png")) && ok;
    analysis.show_statistics(false);
    window.feature<tvr::PlotFeature>()->show_plot(false);
    window.feature<tvr::PlotFeature>()->panel().feed().clear_signals();
    window.feature<tvr::PlotFeature>()->panel().view().signals_changed();
    window.resize(1260, 820);
    signals_of.remove(0);

    // The transport demo: its view beside the list, J1939 on CAN0 and UDS / OBD-II on CAN1, the
    // fault of its third cycle in colour.
    window.resize(1260, 1060);
    window.engine().stop_capture();
    window.choose_demo_traffic(tvr::DemoTraffic::Transport);
    run_demo(window, 25);
    window.engine().stop_capture();
    window.tick();
    tvr::TransportFeature& transport = *window.feature<tvr::TransportFeature>();
    QApplication::processEvents();
    if (auto* split = window.findChild<QSplitter*>(QStringLiteral("plot_split"))) {
        QList<int> sizes = split->sizes();
        const int panel = split->indexOf(transport.table().parentWidget());
        if (panel > 0) {
            sizes[0] += sizes[panel] - 300;
            sizes[panel] = 300;
            split->setSizes(sizes);
        }
    }
    // The faulty message selected, with the J1939 messages around it.
    for (int r = 0; r < transport.model().rowCount(); ++r)
        if (transport.model().row_at(r)->message.fault != tvr::TransportFault::None) {
            transport.table().selectRow(r);
            transport.table().scrollTo(transport.model().index(r, 0), QAbstractItemView::PositionAtCenter);
            break;
        }
    QApplication::processEvents();
    ok = save(window, out + QStringLiteral("/transport_demo.png")) && ok;
    transport.show_view(false);
    window.choose_demo_traffic(tvr::DemoTraffic::Signals);
    window.resize(1260, 820);

    window.ui().protocol_box->setCurrentIndex(1);
    window.update_protocol();
    run_demo(window, 40);
    window.engine().stop_capture();
    ok = save(window, out + QStringLiteral("/lin_demo.png")) && ok;

    // A 2560 x 1440 screen at 200 %: 1280 x 680 logical units free above the taskbar.
    window.ui().protocol_box->setCurrentIndex(0);
    window.update_protocol();
    window.resize(tvr::MainWindow::initial_size(QSize(1280, 680)));
    run_demo(window, 40);
    ok = save(window, out + QStringLiteral("/screen_2560x1440_200.png")) && ok;

    // The dark theme, latest frame per message, with colour per identifier and Find open.
    window.resize(1260, 820);
    window.set_theme(tvr::Theme::dark);
    window.set_identifier_colours(true);
    window.engine().stop_capture();
    window.feature<tvr::FindFeature>()->bar().open_find();
    ok = save(window, out + QStringLiteral("/dark_theme.png")) && ok;

    return ok ? 0 : 1;
}
