// The Transport view in the window, offscreen: the transport demo chosen beside Demo brings the
// view with its messages, a double-click selects a message's frames in the list, the J1939 fields
// in the details and the list's PGN, SA and DA columns, the ISO-TP pairs box, the signal demo's
// silence, and the command line's "--demo transport".
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/window_harness.h"
#include "ui/list/columns.h"
#include "ui/transport/transport_feature.h"
#include "ui/transport/transport_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace tvr;

// Each test drives a newly opened window with cleared settings, so rows, typed pairs and column
// choices do not pass from one test to the next. Time moves when a test calls ticks(), which lets
// the tests expect a given message after a given number of ticks. Traffic goes from the demo
// through the engine's transport decoder into the view's model, and the tests look up a message
// there by its service text before comparing cells or selecting its frames. Tests that compare
// list rows stop the capture first, so that nothing is added in between.
class TransportViewTest : public QObject, WindowHarness<> {
    Q_OBJECT

    QTemporaryDir config;

    // Looked up on each call because init() builds a new window for every test; a reference kept
    // past close_window() would dangle.
    TransportFeature& feature() { return *w().feature<TransportFeature>(); }
    TransportModel& model() { return feature().model(); }
    // A tick stands for 0.2 s of demo traffic, so ten ticks make 2 s.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            w().tick();
    }
    // Returns the first row whose service text matches exactly, or -1. Callers check for -1 before
    // they dereference row_at().
    int row_of(const QString& service)
    {
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().text(*model().row_at(r), TransportModel::service_column) == service)
                return r;
        return -1;
    }
    void run_transport_demo(int n)
    {
        // Index 1 is the transport choice. It is set before the click, because the click starts
        // the demo with whatever the box says. The demo is still running on return.
        k().demo_traffic->setCurrentIndex(1);
        k().demo->click();
        ticks(n);
    }

private slots:
    // Runs once, before the first init(), so the first QSettings already finds its folder in the
    // temporary directory and the user's own settings are neither read nor cleared.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }
    void init()
    {
        QSettings().clear();
        open_window();
    }
    void cleanup() { close_window(); }

    void transport_demo_brings_the_view_with_its_messages()
    {
        // Hidden at first, and the test never asks for the view, so its appearance below is the
        // demo's doing.
        QVERIFY(!feature().shown());
        run_transport_demo(10); // 2 s: one whole cycle
        QVERIFY(feature().shown());
        QVERIFY(w().engine().transport().enabled());
        QVERIFY(model().rowCount() > 20);
        QCOMPARE(model().rowCount(), static_cast<int>(w().engine().transport().rows().size()));
        const int vin = row_of(QStringLiteral("62 ReadDataByIdentifier response"));
        QVERIFY(vin >= 0);
        const TransportRow& row = *model().row_at(vin);
        QCOMPARE(model().text(row, TransportModel::bus_column), QStringLiteral("CAN1"));
        QCOMPARE(model().text(row, TransportModel::protocol_column), QStringLiteral("ISO-TP"));
        QCOMPARE(model().text(row, TransportModel::source_column), QStringLiteral("7E8"));
        QCOMPARE(model().text(row, TransportModel::target_column), QStringLiteral("7E0"));
        QCOMPARE(model().text(row, TransportModel::summary_column),
                 QStringLiteral("F190 VIN = \"WNV0DEMO0TR000001\""));
        // 20 bytes: the service byte 62, the two identifier bytes F1 90 and the 17 characters of
        // the VIN.
        QCOMPARE(model().text(row, TransportModel::length_column), QStringLiteral("20"));
        const int dm1 = row_of(QStringLiteral("65226 DM1"));
        QVERIFY(dm1 >= 0);
        QCOMPARE(model().text(*model().row_at(dm1), TransportModel::protocol_column),
                 QStringLiteral("J1939 BAM"));
        // New rows keep coming while the capture runs; the view closed stops the feed.
        const int before = model().rowCount();
        ticks(5);
        QVERIFY(model().rowCount() > before);
        // The action toggles: the demo has already shown the view, so this trigger hides it.
        w().findChild<QAction*>(QStringLiteral("transport_action"))->trigger();
        QVERIFY(!feature().shown());
        QVERIFY(!w().engine().transport().enabled());
    }

    void double_click_selects_the_message_frames()
    {
        run_transport_demo(3);
        k().stop->click();
        ticks(1);
        const int soft = row_of(QStringLiteral("65242 SOFT"));
        QVERIFY(soft >= 0);
        const TransportRow& row = *model().row_at(soft);
        // Three packets of up to seven bytes each mean a payload of 15 to 21 bytes.
        QCOMPARE(row.frames.size(), std::size_t{7}); // RTS, CTS, 2 packets, CTS, packet, EndOfMsgAck
        QVERIFY(!k().scroll_log->isChecked());
        // The argument is a row of the transport model, not of the frame list. Selecting has to
        // turn Scroll log on, since the list of latest frames has no row for each frame of the
        // message.
        feature().select_frames(soft);
        QVERIFY(k().scroll_log->isChecked());
        const QModelIndexList selected = k().grid->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 7);
        // The message keeps capture-wide sequence numbers, while a list row gives an index into
        // the store. With a first sequence of 100, sequence 107 is index 7.
        const std::uint64_t first = w().engine().store().first_sequence();
        std::vector<std::uint32_t> frames;
        for (const QModelIndex& i : selected)
            frames.push_back(w().engine().row_at(static_cast<unsigned>(i.row())).frame);
        // Qt does not promise an order for selectedRows(), and the comparison below goes position
        // by position.
        std::sort(frames.begin(), frames.end());
        for (std::size_t i = 0; i < frames.size(); ++i)
            QCOMPARE(std::uint64_t{frames[i]}, row.frames[i] - first);
    }

    void frame_details_name_the_j1939_fields_and_the_message()
    {
        run_transport_demo(3);
        k().stop->click();
        ticks(1);
        const int dm1 = row_of(QStringLiteral("65226 DM1"));
        QVERIFY(dm1 >= 0);
        feature().select_frames(dm1); // the BAM and its two packets
        QModelIndexList selected = k().grid->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 3);
        // Indexes sort by row first, so entry 0 is the BAM and entry 1 the first packet.
        std::sort(selected.begin(), selected.end());
        w().frame_details(static_cast<unsigned>(selected[1].row())); // the first packet
        const QString text = QString::fromStdString(dialogs->shown.back().text);
        // EB is below F0, so the next identifier byte is the destination FF and stays out of the
        // PGN: 0xEB00, not 0xEBFF.
        QVERIFY2(text.contains(
                     QStringLiteral("J1939: priority 7, PGN 60160 (0xEB00) TP.DT, source 00, destination FF "
                                    "(global)")),
                 qPrintable(text));
        // The announcement counts as frame 1, which makes the first packet frame 2 of 3.
        QVERIFY2(text.contains(QStringLiteral("Transport: J1939 BAM 65226 DM1, frame 2 of 3: MIL off")),
                 qPrintable(text));
    }

    void j1939_columns_start_hidden_and_show_pgn_and_addresses()
    {
        QHeaderView* header = k().grid->horizontalHeader();
        for (Column c : {Column::pgn, Column::source_address, Column::destination_address})
            QVERIFY(header->isSectionHidden(section(c)));
        w().set_column_hidden(Column::pgn, false);
        w().set_column_hidden(Column::source_address, false);
        w().set_column_hidden(Column::destination_address, false);
        QVERIFY(!header->isSectionHidden(section(Column::pgn)));
        // From F0 up, the second byte belongs to the PGN: 18FEF100 gives FEF1, or 65265, sent to
        // FF. Below F0 it is the destination: 18DA10F1 gives DA00, or 55808, sent to 10. The last
        // byte is the source in both.
        const struct {
            std::uint32_t id;
            bool extended;
            const char* pgn;
            const char* sa;
            const char* da;
        } cases[] = {
            {0x18FEF100, true, "65265 CCVS1", "00", "FF"}, // PDU2: global
            {0x0CF00417, true, "61444 EEC1", "17", "FF"},  // another source and priority
            {0x18EA00F9, true, "59904 RQST", "F9", "00"},  // PDU1: the destination from PS
            {0x18FF1234, true, "65298 PropB", "34", "FF"}, // proprietary B
            {0x18DA10F1, true, "55808", "F1", "10"},       // no name
            {0x7E0, false, "", "", ""},                    // 11 bits: no J1939 fields
        };
        for (const auto& c : cases) {
            Frame f{};
            f.id = c.id;
            // The flag decides whether there are J1939 fields; without it the three cells stay
            // empty.
            f.flags = c.extended ? Extended : 0;
            f.length = 8;
            const CellContext context;
            QCOMPARE(cell_text(Column::pgn, f, FrameStats{}, context), std::string(c.pgn));
            QCOMPARE(cell_text(Column::source_address, f, FrameStats{}, context), std::string(c.sa));
            QCOMPARE(cell_text(Column::destination_address, f, FrameStats{}, context), std::string(c.da));
        }
        // Reset columns hides them again.
        w().reset_columns();
        QVERIFY(header->isSectionHidden(section(Column::pgn)));
    }

    void pairs_box_reads_pairs_and_refuses_what_is_not()
    {
        feature().show_view(true);
        feature().pairs_box().setText(QStringLiteral("7bb:7ec  6F1/12:612/f1"));
        // setText() alone does not signal Return, so the key press is what applies the text.
        QTest::keyClick(&feature().pairs_box(), Qt::Key_Return);
        QCOMPARE(feature().pairs_box().text(), QStringLiteral("7BB:7EC, 6F1/12:612/F1"));
        QCOMPARE(w().engine().transport().options().isotp_options.pairs.size(), std::size_t{2});
        feature().pairs_box().setText(QStringLiteral("7E0"));
        QTest::keyClick(&feature().pairs_box(), Qt::Key_Return);
        QVERIFY(!dialogs->shown.empty());
        QVERIFY(
            QString::fromStdString(dialogs->shown.back().text).startsWith("Not an ISO-TP identifier pair"));
        // The refused text leaves the two earlier pairs in force.
        QCOMPARE(w().engine().transport().options().isotp_options.pairs.size(), std::size_t{2});
    }

    void signal_demo_has_no_transport_messages()
    {
        // Shown before the demo starts, so the feed is on and an empty model means that no message
        // was found.
        feature().show_view(true);
        k().demo->click(); // the choice says Signals
        ticks(10);
        // Ten ticks of 24 frames make 240, which proves that traffic did arrive.
        QVERIFY(w().engine().store().size() > 200);
        QCOMPARE(model().rowCount(), 0);
    }

    void command_line_asks_for_the_transport_demo()
    {
        QVERIFY(demo_requested({"prog", "--demo", "transport"}));
        QCOMPARE(demo_traffic_requested({"prog", "--demo", "transport"}), DemoTraffic::Transport);
        QCOMPARE(demo_traffic_requested({"prog", "--demo"}), DemoTraffic::Signals);
        // The signal demo is asked for by a bare --demo; the word signals after it is not
        // accepted.
        QVERIFY(!demo_requested({"prog", "--demo", "signals"}));
        w().choose_demo_traffic(DemoTraffic::Transport);
        // The choice must reach both the box and the capture, or the window would show one kind of
        // traffic and run another.
        QCOMPARE(k().demo_traffic->currentIndex(), 1);
        QCOMPARE(w().engine().capture().demo_traffic(), DemoTraffic::Transport);
    }
};

TVR_QTEST_SUITE(TransportViewTest)

#include "transport_view_test.moc"
