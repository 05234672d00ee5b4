// Signal databases in the window, offscreen: loading and removing files, the Message and Cycle
// columns, expanding a message into live signal rows, decoded details, names in the filter boxes,
// the signal CSV export and the databases remembered for the next run.
#include "decode/signal_csv.h"
#include "engine/engine.h"
#include "tests/support/qtest_suites.h"
#include "tests/ui/fake_dialogs.h"
#include "ui/list/columns.h"
#include "ui/list/frame_table.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

using namespace tvr;

namespace {

const std::filesystem::path demo_dbc = std::filesystem::path(TVR_SOURCE_DIR) / "docs/examples/demo.dbc";

struct SignalDialogs : FakeDialogs {
    DatabaseChoice databases;
    std::filesystem::path csv;
    DatabaseChoice choose_databases(QWidget*) override { return databases; }
    std::filesystem::path choose_signal_csv(QWidget*) override { return csv; }
};

QAction* action(MainWindow& w, const char* name)
{
    return w.menuBar()->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

class SignalsTest : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<SignalDialogs> dialogs;
    std::unique_ptr<MainWindow> window;

    MainWindow& w() { return *window; }
    SignalFeature& feature() { return (*window->feature<SignalFeature>()); }
    SignalRowsModel& rows() { return feature().rows(); }
    QString cell(int row, int column)
    {
        return rows().data(rows().index(row, column), Qt::DisplayRole).toString();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
    }
    void open_window()
    {
        window = std::make_unique<MainWindow>(*dialogs);
        window->tick_timer().stop();
        window->resize(1260, 820);
        window->show();
    }
    void load_demo_database(int bus = -1)
    {
        dialogs->databases = {{demo_dbc}, bus};
        action(w(), "load_database")->trigger();
    }
    int row_of(const QString& name)
    {
        for (int r = 0; r < rows().rowCount(); ++r)
            if (cell(r, rows().message_column()).endsWith(name))
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        // The remembered databases go to a settings file of this test, not the user's.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void init()
    {
        QSettings().clear();
        dialogs = std::make_unique<SignalDialogs>();
        open_window();
    }
    void cleanup()
    {
        window->engine().capture().saved();
        window.reset();
        dialogs.reset();
    }

    void a_database_keeps_the_lists_colours_and_change_marks()
    {
        w().ui().demo->click();
        ticks(5);
        load_demo_database();
        w().set_identifier_colours(true);
        ticks(10);
        // Message rows show the list's own colour per identifier and changed-byte marks.
        QCOMPARE(w().ui().grid->model(), &rows());
        int marked = 0, coloured = 0;
        for (int r = 0; r < rows().rowCount(); ++r) {
            const int source = rows().row(r).source;
            if (rows().row(r).signal >= 0)
                continue;
            // A message off its cycle keeps that mark instead.
            const QVariant colour = rows().data(rows().index(r, section(Column::id)), Qt::BackgroundRole);
            QVERIFY(colour.isValid());
            if (!rows()
                     .data(rows().index(r, 0), Qt::ToolTipRole)
                     .toString()
                     .startsWith(QStringLiteral("Measured"))) {
                QCOMPARE(colour, w().model().data(w().model().index(source, section(Column::id)),
                                                  Qt::BackgroundRole));
                ++coloured;
            }
            const QVariant changed = rows().data(rows().index(r, data_column), changed_bytes_role);
            QCOMPARE(changed, w().model().data(w().model().index(source, data_column), changed_bytes_role));
            marked += changed.toULongLong() != 0 ? 1 : 0;
        }
        QVERIFY(marked > 0 && coloured > 0);
        // Signal rows are readable in the dark theme: a dark background under its light text.
        const int engine_status = row_of(QStringLiteral("EngineStatus"));
        QVERIFY(engine_status >= 0 && feature().toggle(engine_status));
        w().set_theme(Theme::dark);
        const QColor back =
            rows().data(rows().index(engine_status + 1, 0), Qt::BackgroundRole).value<QBrush>().color();
        QVERIFY2(back.lightness() < 100, qPrintable(back.name()));
        w().ui().stop->click();
    }

    void names_show_only_with_a_database()
    {
        // Without a database the list is the engine's own model, as before any was loaded.
        QTableView* grid = w().ui().grid;
        QHeaderView* header = grid->horizontalHeader();
        QCOMPARE(grid->model(), &w().model());
        QVERIFY(!action(w(), "remove_database")->isEnabled());
        const int data_width = header->sectionSize(section(Column::data));
        load_demo_database();
        QCOMPARE(feature().databases().size(), std::size_t{1});
        // The status line says what was loaded.
        QVERIFY2(w().status_text().startsWith(QStringLiteral("Loaded demo.dbc (")) &&
                     w().status_text().endsWith(QStringLiteral("messages) for all buses")),
                 qPrintable(w().status_text()));
        QCOMPARE(grid->model(), &rows());
        QVERIFY(!header->isSectionHidden(rows().message_column()));
        QCOMPARE(header->sectionSize(section(Column::data)), data_width);
        QVERIFY(header->isSectionHidden(section(Column::pid))); // the CAN column set stays
        QCOMPARE(rows().headerData(rows().message_column(), Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Message"));
        // The name sits right after the identifier, the cycle time right after the period.
        QCOMPARE(header->visualIndex(rows().message_column()), header->visualIndex(section(Column::id)) + 1);
        QCOMPARE(header->visualIndex(rows().cycle_column()),
                 header->visualIndex(section(Column::period)) + 1);
        QMenu* remove = action(w(), "remove_database")->menu();
        QCOMPARE(remove->actions().size(), 1);
        QCOMPARE(remove->actions()[0]->text(), QStringLiteral("demo.dbc (all buses, 6 messages)"));

        w().ui().demo->click();
        ticks(3);
        QCOMPARE(rows().rowCount(), 24); // one row per message and bus
        QCOMPARE(cell(0, rows().message_column()), QStringLiteral("\u25B8 EngineStatus"));
        QCOMPARE(cell(0, rows().cycle_column()), QStringLiteral("200 ms"));
        QCOMPARE(cell(row_of(QStringLiteral("Climate")), rows().cycle_column()), QStringLiteral("100 ms"));
        // Identifiers without a message have no name.
        QCOMPARE(cell(rows().rowCount() - 1, rows().message_column()), QString());

        // The scroll log names every frame, with nothing to expand.
        w().ui().scroll_log->click();
        ticks(1);
        QCOMPARE(rows().rowCount(), w().model().rowCount());
        QCOMPARE(cell(0, rows().message_column()), QStringLiteral("EngineStatus"));

        const int wide_data = header->sectionSize(section(Column::data)); // widened by the demo's payloads
        remove->actions()[0]->trigger();
        QVERIFY(feature().databases().empty());
        QCOMPARE(grid->model(), &w().model());
        QCOMPARE(header->sectionSize(section(Column::data)), wide_data);
    }

    void a_message_expands_into_live_signal_rows()
    {
        load_demo_database();
        w().ui().demo->click();
        ticks(3);
        const int engine_row = row_of(QStringLiteral("EngineStatus"));
        QCOMPARE(engine_row, 0);
        QTest::mouseClick(w().ui().grid->viewport(), Qt::LeftButton, {},
                          w().ui().grid->visualRect(rows().index(0, rows().message_column())).center());
        QCOMPARE(cell(0, rows().message_column()), QStringLiteral("\u25BE EngineStatus"));
        QCOMPARE(rows().rowCount(), 24 + 5);
        const int data = section(Column::data);
        QCOMPARE(cell(1, rows().message_column()), QStringLiteral("    EngineSpeed"));
        QCOMPARE(cell(3, rows().message_column()), QStringLiteral("    GearPosition"));
        // Value, raw and the range seen, from the newest frame of the message.
        const Frame& newest = w().engine().store()[w().engine().row_at(0).frame];
        const unsigned raw_speed = newest.data[0] | (newest.data[1] << 8);
        QCOMPARE(cell(1, data), QStringLiteral("%1 rpm    raw %2").arg(raw_speed * 0.25).arg(raw_speed));
        QVERIFY(cell(1, rows().range_column()).contains(QStringLiteral(" \u2026 ")));
        const char* gears[] = {"Park", "Reverse", "Neutral", "Drive", "Sport", "Manual", "Low", "Fault"};
        QVERIFY2(cell(3, data).startsWith(QString::fromLatin1(gears[newest.data[3] & 7])),
                 qPrintable(cell(3, data)));
        // The other bus's EngineStatus row is not expanded.
        QCOMPARE(cell(1 + 5, rows().message_column()).left(1), QStringLiteral("\u25B8"));

        // Live: the next ticks move the value and widen the range.
        const QString before = cell(1, data);
        ticks(2);
        QVERIFY(cell(1, data) != before);
        const SignalRange* range = feature().watch().range(message_key(newest), 0);
        QVERIFY(range && range->minimum < range->maximum);

        // A click on a signal row changes nothing; a second click on the message closes it.
        QTest::mouseClick(w().ui().grid->viewport(), Qt::LeftButton, {},
                          w().ui().grid->visualRect(rows().index(2, rows().message_column())).center());
        QCOMPARE(rows().rowCount(), 24 + 5);
        QTest::mouseClick(w().ui().grid->viewport(), Qt::LeftButton, {},
                          w().ui().grid->visualRect(rows().index(0, rows().message_column())).center());
        QCOMPARE(rows().rowCount(), 24);

        // A multiplexed message shows which signals its multiplexor selects.
        const int body = row_of(QStringLiteral("BodyPages"));
        QVERIFY(feature().toggle(body));
        const Frame& page_frame =
            w().engine().store()[w().engine().row_at(static_cast<unsigned>(rows().row(body).source)).frame];
        const int page = page_frame.data[0] & 3;
        for (int i = 1; i <= 3; ++i) {
            const QString text = cell(body + 1 + i, data);
            QCOMPARE(text == QStringLiteral("not selected"), i - 1 != page);
        }
    }

    void the_cycle_time_marks_a_message_off_its_period()
    {
        load_demo_database();
        w().ui().demo->click();
        ticks(4);
        const int climate = row_of(QStringLiteral("Climate"));
        const int engine = row_of(QStringLiteral("EngineStatus"));
        QVERIFY(rows().data(rows().index(climate, 0), Qt::BackgroundRole).isValid());
        QVERIFY(!rows().data(rows().index(engine, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(rows().data(rows().index(climate, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("Measured period 200.000 ms; the database gives 100 ms"));
    }

    void details_filter_and_export()
    {
        load_demo_database(1); // bus CAN1 only: the frames of bus 0 stay undecoded
        QCOMPARE(action(w(), "remove_database")->menu()->actions()[0]->text(),
                 QStringLiteral("demo.dbc (CAN1, 6 messages)"));
        w().ui().demo->click();
        ticks(2);
        const int decoded = row_of(QStringLiteral("EngineStatus"));
        QVERIFY(decoded >= 0);
        QCOMPARE(w().engine().store()[w().engine().row_at(static_cast<unsigned>(decoded)).frame].bus, 1);
        QVERIFY(feature().details(0).empty()); // row 0 is 0x600 on bus 0
        const std::string details = feature().details(static_cast<unsigned>(rows().row(decoded).source));
        QVERIFY2(details.starts_with("EngineStatus (demo.dbc)\n  EngineSpeed = "), details.c_str());
        w().frame_details(static_cast<unsigned>(rows().row(decoded).source));
        QVERIFY(dialogs->shown.back().text.find("  GearPosition = ") != std::string::npos);

        // Names in the filter boxes stand for their identifiers, and stay names after Apply.
        w().ui().include_box->setText(QStringLiteral("EngineStatus, 0x605"));
        w().ui().apply->click();
        QCOMPARE(w().ui().include_box->text(), QStringLiteral("EngineStatus, 0x605"));
        ticks(1);
        QCOMPARE(w().model().rowCount(), 4); // two identifiers on two buses

        w().ui().stop->click();
        QTemporaryDir out;
        dialogs->csv = std::filesystem::path(out.filePath(QStringLiteral("signals.csv")).toStdU16String());
        action(w(), "export_signals")->trigger();
        QFile f(out.filePath(QStringLiteral("signals.csv")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines[0] + '\n',
                 QByteArray(signal_csv_header.data(), static_cast<qsizetype>(signal_csv_header.size())));
        // Of the filtered frames only those of bus 2 (ASC numbering) decode: EngineStatus with 5
        // signals, Climate (0x605) with 2.
        std::size_t signal_rows = 0;
        for (const Frame& fr : w().engine().store())
            signal_rows += fr.bus != 1 ? 0 : fr.id == 0x600 ? 5 : fr.id == 0x605 ? 2 : 0;
        QCOMPARE(static_cast<std::size_t>(lines.size()), 1 + signal_rows + 1); // the last line is empty
        QVERIFY2(lines[1].contains(",2,600,EngineStatus,EngineSpeed,"), lines[1].constData());
    }

    void a_misspelt_name_in_a_filter_box_is_named()
    {
        auto apply_error = [&](QLineEdit* box, const QString& text) {
            box->setText(text);
            dialogs->shown.clear();
            w().ui().apply->click();
            return dialogs->shown.size() == 1 ? QString::fromStdString(dialogs->shown[0].text) : QString();
        };
        QCOMPARE(apply_error(w().ui().include_box, QStringLiteral("EngineStatus")),
                 QStringLiteral(
                     "INCLUDE IDs \"EngineStatus\": no message is named EngineStatus (no signal database "
                     "is loaded): use hexadecimal digits or ?, or load a database with File > Load "
                     "database..."));
        load_demo_database();
        QCOMPARE(apply_error(w().ui().include_box, QStringLiteral("0x605, EngineStatsu")),
                 QStringLiteral("INCLUDE IDs \"EngineStatsu\": no message of the loaded databases is named "
                                "EngineStatsu; did you mean EngineStatus?"));
        QCOMPARE(w().ui().include_box->selectedText(), QStringLiteral("EngineStatsu"));
        QCOMPARE(
            apply_error(w().ui().include_box, QStringLiteral("climate")),
            QStringLiteral("INCLUDE IDs \"climate\": no message of the loaded databases is named climate; "
                           "did you mean Climate?"));
        w().ui().include_box->clear();
        QCOMPARE(apply_error(w().ui().exclude_box, QStringLiteral("Gearbox")),
                 QStringLiteral(
                     "EXCLUDE IDs \"Gearbox\": no message of the loaded databases is named Gearbox: use a "
                     "message name, or hexadecimal digits or ?"));
        // A slip in a hexadecimal identifier keeps its own reason.
        QCOMPARE(apply_error(w().ui().exclude_box, QStringLiteral("0x6G0")),
                 QStringLiteral("EXCLUDE IDs \"0x6G0\": Invalid ID filter: use hexadecimal digits or ?"));
        QCOMPARE(apply_error(w().ui().exclude_box, QStringLiteral("Climate, BrakeStatus")), QString());
    }

    void an_opened_trace_decodes_with_its_ranges()
    {
        // Three frames of EngineStatus with EngineSpeed 100, 300 and 200 rpm (raw 400, 1200, 800).
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.asc"));
        std::ofstream(path.toStdString(), std::ios::binary)
            << "base hex timestamps absolute\r\nno internal events logged\r\n"
               "   0.100000 1 600 Rx d 8 90 01 50 03 00 00 00 00\r\n"
               "   0.300000 1 600 Rx d 8 B0 04 50 03 00 00 00 00\r\n"
               "   0.500000 1 600 Rx d 8 20 03 50 03 00 00 00 00\r\n";
        load_demo_database();
        w().engine().open_trace(std::filesystem::path(path.toStdU16String()));
        QCOMPARE(rows().rowCount(), 1);
        QVERIFY(feature().toggle(0));
        const int data = section(Column::data);
        QCOMPARE(cell(1, data), QStringLiteral("200 rpm    raw 800"));
        QCOMPARE(cell(1, rows().range_column()), QStringLiteral("100 \u2026 300"));
        QCOMPARE(cell(2, data), QStringLiteral("40 degC    raw 80"));
        QCOMPARE(cell(3, data), QStringLiteral("Drive    raw 3"));

        // Selecting a list row selects its row as shown, below the signal rows before it.
        w().ui().scroll_log->click();
        QCOMPARE(rows().rowCount(), 3); // no signal rows in the scroll log
        w().ui().scroll_log->click();
        QCOMPARE(rows().rowCount(), 1 + 5);
        QCOMPARE(feature().view_row(0), 0);
        QCOMPARE(feature().source_row(3), 0); // a signal row belongs to its message's row
    }

    void loading_errors_and_remembered_files()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.dbc"));
        std::ofstream(broken.toStdString()) << "BO_ 1 A: 8 X\n SG_ S : 0|8@3+ (1,0) [0|0] \"\" X\n";
        dialogs->databases = {{std::filesystem::path(broken.toStdU16String()), demo_dbc}, -1};
        action(w(), "load_database")->trigger();
        QCOMPARE(dialogs->shown.size(), std::size_t{1});
        QCOMPARE(dialogs->shown[0].text,
                 std::string("The database was not loaded:\nbroken.dbc:2:14: expected the byte "
                             "order, 1 (Intel) or 0 (Motorola), found '3'"));
        QCOMPARE(feature().databases().size(), std::size_t{1}); // the good file of the two
        // A file read with warnings loads, and says what it got wrong.
        const QString odd = dir.filePath(QStringLiteral("odd.dbc"));
        std::ofstream(odd.toStdString()) << "BO_ 1 A: 1 X\n SG_ Far : 8|8@1+ (1,0) [0|0] \"\" X\n";
        dialogs->databases = {{std::filesystem::path(odd.toStdU16String())}, -1};
        action(w(), "load_database")->trigger();
        QCOMPARE(dialogs->shown.size(), std::size_t{2});
        QCOMPARE(dialogs->shown[1].text,
                 std::string("Loaded, with warnings:\nodd.dbc:2:2: signal Far needs 2 bytes, "
                             "but message A is 1 bytes long; frames of that length do "
                             "not hold it"));
        QCOMPARE(feature().databases().size(), std::size_t{2});
        feature().remove(1);
        load_demo_database(2);
        QCOMPARE(feature().databases().size(), std::size_t{2});

        // The next run opens with the same files for the same buses.
        window.reset();
        open_window();
        QCOMPARE(feature().databases().size(), std::size_t{2});
        QCOMPARE(feature().databases()[0].bus, std::nullopt);
        QCOMPARE(feature().databases()[1].bus, std::optional<std::uint8_t>(2));
        QVERIFY(!feature().decoder().empty());
    }
};

TVR_QTEST_SUITE(SignalsTest)

#include "signals_test.moc"
