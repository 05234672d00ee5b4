// Cell texts of the frame list, the frame details text, the manual lookup, the save dialog's
// extension and the start-up rules.
#include "core/formats/registry.h"
#include "tests/support/qtest_suites.h"
#include "ui/common/dialogs.h"
#include "ui/list/columns.h"
#include "ui/list/details.h"
#include "ui/shell/application.h"
#include "ui/shell/main_window.h"
#include "ui/shell/manual.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTest>

using namespace tvr;

namespace {

Frame can_frame(std::uint32_t id, std::uint8_t length, std::uint16_t flags = 0)
{
    Frame f{};
    f.id = id;
    f.length = length;
    f.flags = flags;
    for (unsigned i = 0; i < length && i < 64; ++i)
        f.data[i] = static_cast<std::uint8_t>(i);
    return f;
}

std::string cell(Column column, const Frame& f, std::uint32_t offset = 0, int base = 16)
{
    CellContext context;
    context.offset = offset;
    context.data_base = base;
    return cell_text(column, f, FrameStats{}, context);
}

} // namespace

class CellTextTest : public QObject {
    Q_OBJECT
private slots:
    void long_payload_spreads_over_rows()
    {
        const Frame f = can_frame(0x123, 64, FD | BRS);
        QCOMPARE(cell(Column::data, f, 0), std::string("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"));
        QCOMPARE(cell(Column::data, f, 48), std::string("30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F"));
        // A continuation row carries only its Data cell.
        for (int column = 0; column < column_count; ++column)
            if (column != data_column)
                QCOMPARE(cell(static_cast<Column>(column), f, 16), std::string());
        QCOMPARE(cell(Column::bus, f), std::string("CAN0 FD"));
        QCOMPARE(cell(Column::data, can_frame(1, 20), 16), std::string("10 11 12 13"));
        QCOMPARE(cell(Column::data, can_frame(1, 12), 16), std::string());
    }

    void frame_columns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind"); // 0 standard, 1 extended, 2 remote, 3 LIN, 4 marked Tx
        QTest::addColumn<QString>("text");
        QTest::newRow("record index + 1") << section(Column::number) << 0 << "1";
        QTest::newRow("standard id") << section(Column::id) << 0 << "0x7";
        QTest::newRow("standard Ext") << section(Column::ext) << 0 << "0";
        QTest::newRow("extended id") << section(Column::id) << 1 << "0x100";
        QTest::newRow("extended Ext") << section(Column::ext) << 1 << "1";
        QTest::newRow("remote data empty") << section(Column::data) << 2 << "";
        QTest::newRow("remote RTR") << section(Column::rtr) << 2 << "1";
        QTest::newRow("remote bus") << section(Column::bus) << 2 << "CAN0 RTR";
        QTest::newRow("LIN Ext empty") << section(Column::ext) << 3 << "";
        QTest::newRow("LIN FD empty") << section(Column::fd) << 3 << "";
        QTest::newRow("LIN BRS empty") << section(Column::brs) << 3 << "";
        QTest::newRow("LIN RTR empty") << section(Column::rtr) << 3 << "";
        QTest::newRow("LIN bus") << section(Column::bus) << 3 << "LIN1";
        QTest::newRow("LIN PID") << section(Column::pid) << 3 << "0xC1";
        QTest::newRow("LIN checksum") << section(Column::checksum) << 3 << "0xAB";
        QTest::newRow("LIN checksum type") << section(Column::checksum_type) << 3 << "Enhanced";
        QTest::newRow("LIN errors") << section(Column::errors) << 3 << "Checksum, No response";
        QTest::newRow("CAN PID empty") << section(Column::pid) << 0 << "";
        QTest::newRow("marks 1 and 3") << section(Column::markers) << 4 << "1 3 ";
        QTest::newRow("Tx bus") << section(Column::bus) << 4 << "CAN2 Tx";
        QTest::newRow("Index always empty") << section(Column::index) << 0 << "";
        QTest::newRow("empty statistics count") << section(Column::count) << 0 << "0";
        QTest::newRow("empty statistics rate") << section(Column::rate) << 0 << "0.0";
        QTest::newRow("empty statistics period") << section(Column::period) << 0 << "0.000";
        QTest::newRow("empty statistics jitter") << section(Column::jitter) << 0 << "0";
        QTest::newRow("empty statistics state") << section(Column::state) << 0 << "Active";
    }
    void frame_columns()
    {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, text);
        Frame f = can_frame(0x7, 8);
        if (kind == 1)
            f = can_frame(0x100, 8, Extended);
        if (kind == 2)
            f = can_frame(0x7, 8, RTR);
        if (kind == 3) {
            f = can_frame(1, 2, LIN);
            f.bus = 1;
            f.pid = 0xC1;
            f.checksum = 0xAB;
            f.checksum_type = 2;
            f.errors = LinChecksum | LinNoResponse;
        }
        if (kind == 4) {
            f.marker_bits = 0b101;
            f.bus = 2;
            f.tx = true;
        }
        QCOMPARE(QString::fromStdString(cell(static_cast<Column>(column), f)), text);
    }

    void statistics_columns()
    {
        FrameStats stats;
        Frame f = can_frame(0x10, 1);
        for (unsigned i = 0; i < 5; ++i) {
            f.time = i * 400;
            stats.observe(f, i);
        }
        CellContext context;
        context.reference = 1600;
        QCOMPARE(cell_text(Column::count, f, stats, context), std::string("5"));
        QCOMPARE(cell_text(Column::rate, f, stats, context), std::string("10.0"));
        QCOMPARE(cell_text(Column::period, f, stats, context), std::string("100.000"));
        QCOMPARE(cell_text(Column::state, f, stats, context), std::string("Active"));
        context.reference = 1600 + 4001;
        QCOMPARE(cell_text(Column::state, f, stats, context), std::string("Stale"));
        QCOMPARE(cell_text(Column::rate, f, stats, context), std::string("0.0"));
    }

    void number_bases()
    {
        const Frame f = can_frame(1, 3);
        QCOMPARE(cell(Column::data, f, 0, 10), std::string("0 1 2"));
        QCOMPARE(cell(Column::data, f, 0, 2), std::string("00000000 00000001 00000010"));
    }

    void seconds_text()
    {
        QCOMPARE(seconds(6000, 4000), std::string("1.500"));
        QCOMPARE(seconds(0, 4000), std::string("0.000"));
        QCOMPARE(seconds(0xFFFFFFFFFFFFFFFFull, 1), std::string("18446744073709551616.000"));
    }

    void column_sets()
    {
        // LIN hides the CAN-only columns and shows the LIN ones right after Data.
        using enum Column;
        for (Column column : {markers, ext, fd, jitter, brs, rtr})
            QCOMPARE(column_width(column, Protocol::lin, 16), 0);
        for (Column column : {pid, checksum, checksum_type, errors})
            QVERIFY(column_width(column, Protocol::lin, 16) > 0);
        QCOMPARE(column_order(Protocol::lin)[6], pid);
        QCOMPARE(column_title(id, Protocol::lin), std::string_view("LIN ID"));
        QCOMPARE(column_title(id, Protocol::can), std::string_view("ArbId"));
        QCOMPARE(column_width(data, Protocol::can, 16), 400);
        QCOMPARE(column_width(data, Protocol::lin, 2), 690);
        // Each order is a permutation of all the columns.
        for (Protocol p : {Protocol::can, Protocol::lin}) {
            auto order = column_order(p);
            std::sort(order.begin(), order.end());
            for (int i = 0; i < column_count; ++i)
                QCOMPARE(section(order[static_cast<std::size_t>(i)]), i);
        }
    }

    void details_text_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("classic") << 0 << "CAN1   ID 0x123   1.500 s\r\n3 bytes\r\n\r\n01 AB 00 ";
        QTest::newRow("FD flags in order")
            << 1 << "CAN0   ID 0x1ABCDE   0.000 s\r\n2 bytes   CAN FD   Extended   BRS   ESI\r\n\r\n00 01 ";
        QTest::newRow("remote")
            << 2 << "CAN0   ID 0x7   0.000 s\r\n4 bytes\r\n\r\nRemote request - no data payload";
        QTest::newRow("LIN with errors")
            << 3 << "LIN0   ID 0x1   0.000 s\r\n2 bytes\r\n\r\n00 01 \r\nChecksum, No response";
        QTest::newRow("LIN without errors") << 4 << "LIN0   ID 0x1   0.000 s\r\n2 bytes\r\n\r\n00 01 \r\n";
        QTest::newRow("20 bytes on two lines")
            << 5
            << "CAN0   ID 0x1   0.000 s\r\n20 bytes   CAN FD\r\n\r\n"
               "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n10 11 12 13 ";
    }
    void details_text()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Frame f{};
        switch (kind) {
        case 0:
            f = can_frame(0x123, 3);
            f.bus = 1;
            f.time = 6000;
            f.data[0] = 0x01;
            f.data[1] = 0xAB;
            f.data[2] = 0x00;
            break;
        case 1:
            f = can_frame(0x1ABCDE, 2, FD | Extended | BRS | ESI);
            break;
        case 2:
            f = can_frame(0x7, 4, RTR);
            break;
        case 3:
            f = can_frame(1, 2, LIN);
            f.errors = LinChecksum | LinNoResponse;
            break;
        case 4:
            f = can_frame(1, 2, LIN);
            break;
        case 5:
            f = can_frame(1, 20, FD);
            break;
        }
        QCOMPARE(QString::fromStdString(frame_details_text(f, 4000)), text);
    }

    void manual_messages()
    {
        const QStringList candidates = manual_candidates(QStringLiteral("/opt/tools"));
        QCOMPARE(candidates.value(0), QStringLiteral("/opt/tools/docs/Nelvar_Tracelet_End_User_Manual.pdf"));
        QCOMPARE(candidates.value(1),
                 QStringLiteral("/opt/share/nelvar-tracelet/docs/Nelvar_Tracelet_End_User_Manual.pdf"));
        QVERIFY(!manual_outcome(candidates, candidates[1], true));

        const auto missing = manual_outcome(candidates, {}, false);
        QVERIFY(missing);
        QCOMPARE(missing->caption, std::string("Tracelet manual"));
        QCOMPARE(missing->text,
                 std::string("The manual is missing. Reinstall this edition of Tracelet to restore its "
                             "docs folder.\r\n\r\nManual: /opt/tools/docs/"
                             "Nelvar_Tracelet_End_User_Manual.pdf"));
        const auto refused = manual_outcome(candidates, candidates[1], false);
        QVERIFY(refused);
        QVERIFY(refused->text.starts_with(
            "The system could not open the manual. Check that a PDF reader is "
            "installed and associated with .pdf files.\r\n\r\nManual: /opt/share/"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, manual_candidates(QString()));
    }

    void dialog_filters_come_from_the_format_registry()
    {
        const QStringList open = open_trace_filters();
        QVERIFY(open.front().startsWith(QStringLiteral("All traces (*.asc")));
        QCOMPARE(open.at(1), QStringLiteral("ASC trace (*.asc)"));
        QCOMPARE(open.back(), QStringLiteral("All files (*)"));
        QCOMPARE(open.size(), static_cast<qsizetype>(open_filters().size() + 1));
        const FileFilter recording = file_filter(FileChoice::recording);
        QCOMPARE(recording.default_suffix, std::string("asc"));
        for (const std::string& text : recording.filters)
            QVERIFY(format_for_filter(text) && format_for_filter(text)->records);
        const FileFilter can = file_filter(FileChoice::export_can);
        QCOMPARE(can.filters.front(), std::string("ASC trace (*.asc)"));
        for (const std::string& text : can.filters)
            QVERIFY(format_for_filter(text)->can_carry(CarriesCan));
        QCOMPARE(file_filter(FileChoice::export_lin).default_suffix, std::string("csv"));
    }

    void save_dialog_extension_follows_the_type()
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        prepare_save_dialog(dialog, FileChoice::export_lin);
        // LIN CSV first, then every other format that carries LIN, ASC first among them.
        QVERIFY(dialog.nameFilters().size() >= 2);
        QCOMPARE(dialog.nameFilters().mid(0, 2), QStringList({"LIN trace CSV (*.csv)", "ASC trace (*.asc)"}));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("csv"));
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
        // The user picks the second type: a name typed without extension becomes an ASC file.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), 1);
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("asc"));
        QTest::keyClick(types, Qt::Key_Up);
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("csv"));
    }

    void demo_command_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("demo");
        QTest::newRow("exactly --demo") << QStringList{"prog", "--demo"} << true;
        QTest::newRow("no argument") << QStringList{"prog"} << false;
        QTest::newRow("trailing space") << QStringList{"prog", "--demo "} << false;
        QTest::newRow("upper case") << QStringList{"prog", "--DEMO"} << false;
        QTest::newRow("single hyphen") << QStringList{"prog", "-demo"} << false;
        QTest::newRow("extra argument") << QStringList{"prog", "--demo", "x"} << false;
    }
    void demo_command_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, demo);
        QCOMPARE(demo_requested(arguments), demo);
    }

    void application_identity()
    {
        // A display name is appended to every title that does not end with it; without one the
        // display name reads as the application name.
        tvr::configure_application();
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        // Small icons are the drawn images, not the 256-pixel one scaled down.
        const QIcon icon = application_icon();
        QCOMPARE(icon.availableSizes().size(), 7);
        const QImage small = icon.pixmap(QSize(16, 16), 1.0).toImage();
        QCOMPARE(small, QImage(QStringLiteral(":/icon_16.png")).convertToFormat(small.format()));
    }

    void initial_size_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("small laptop") << QSize(1366, 728) << QSize(1229, 655);
        QTest::newRow("large monitor") << QSize(2560, 1400) << QSize(1260, 820);
    }
    void initial_size()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QCOMPARE(MainWindow::initial_size(available), size);
    }
};

TVR_QTEST_SUITE(CellTextTest)

#include "cell_text_test.moc"
