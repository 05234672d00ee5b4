// The plot drawn offscreen: edges, spikes, marks and value-table steps at the pixels their times and
// values map to, the mouse gestures, the cursor text and the files it writes.
#include "tests/support/qtest_suites.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/plot_panel.h"
#include "ui/plot/plot_ticks.h"
#include "ui/plot/plot_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <qcustomplot.h>

using namespace tvr;

namespace {

// A signal whose value is byte 0 of message 0x100.
PlotSignal byte_signal(std::string name, std::vector<std::pair<double, std::string>> labels = {})
{
    PlotSignal s;
    s.name = std::move(name);
    s.unit = std::string(1, 'V');
    s.definition = 0x100;
    s.value = [](const Frame& f) -> std::optional<double> { return f.data[0]; };
    s.labels = std::move(labels);
    return s;
}

// Frames of 0x100 at `hz` per second for `seconds`, byte 0 from `value(i)`.
template <class F> std::vector<Frame> frames(double seconds, unsigned per_second, F value)
{
    std::vector<Frame> out;
    const auto n = static_cast<std::size_t>(seconds * per_second);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Frame f{};
        f.id = 0x100;
        f.length = 8;
        f.time = i * (1'000'000 / per_second); // ticks of 1 MHz
        f.data[0] = static_cast<std::uint8_t>(value(i));
        out.push_back(f);
    }
    return out;
}

bool near_colour(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40 &&
           std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// Pixels of `colour` in column x of the image, between rows top and bottom.
int count_in_column(const QImage& image, int x, int top, int bottom, const QColor& colour)
{
    int count = 0;
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y)
        count += near_colour(image.pixel(x, y), colour) ? 1 : 0;
    return count;
}

struct Fixture {
    PlotFeed feed;
    PlotView view{feed};

    Fixture()
    {
        view.resize(900, 300);
        view.plot().setNotAntialiasedElements(QCP::aeAll);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("plot window not exposed");
    }

    QImage render()
    {
        view.plot().replot(QCustomPlot::rpImmediateRefresh);
        QImage image = view.plot().toPixmap().toImage();
        if (qEnvironmentVariableIsSet("PLOT_DEBUG"))
            image.save(QString("/tmp/plot_%1.png").arg(QTest::currentTestFunction()));
        return image;
    }

    QRect lane() const { return const_cast<PlotView&>(view).plot().axisRect(0)->rect(); }
};

} // namespace

class PlotViewTest : public QObject {
    Q_OBJECT
private slots:
    void square_wave_edges_fall_on_their_columns()
    {
        Fixture f;
        f.feed.add(byte_signal("square"));
        // 0 and 1, switching every second, 100 frames a second for 10 s.
        const auto wave = frames(10, 100, [](std::size_t i) { return (i / 100) % 2; });
        f.feed.append(wave, 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0, 10});
        const QImage image = f.render();
        const QRect lane = f.lane();
        const QColor colour = PlotView::colour(0);
        const int high = static_cast<int>(std::lround(f.view.value_pixel(0, 1)));
        const int low = static_cast<int>(std::lround(f.view.value_pixel(0, 0)));
        QVERIFY(low - high > 50);
        for (int edge = 1; edge < 10; ++edge) {
            // The rise or fall happens between the last frame before the edge (10 ms earlier) and
            // the first after it: its stroke covers the whole swing in those columns, give or take one.
            const int x0 = static_cast<int>(std::floor(f.view.pixel_of(edge - 0.01))) - 1;
            const int x1 = static_cast<int>(std::ceil(f.view.pixel_of(edge))) + 1;
            int stroke = 0;
            for (int x = x0; x <= x1; ++x)
                stroke += count_in_column(image, x, high, low, colour);
            QVERIFY2(stroke >= (low - high) * 9 / 10,
                     qPrintable(QString("edge %1: %2 of %3").arg(edge).arg(stroke).arg(low - high)));
            // Half way between edges the line is flat: only a pixel or two of the colour.
            const int flat = static_cast<int>(std::lround(f.view.pixel_of(edge + 0.5)));
            QVERIFY(count_in_column(image, flat, lane.top(), lane.bottom(), colour) <= 3);
        }
    }

    void single_spike_is_visible_at_every_zoom()
    {
        Fixture f;
        f.feed.add(byte_signal("spiky"));
        const std::size_t spike = 654'321;
        // A million frames at 10 kHz (100 s), all zero but one.
        f.feed.append(frames(100, 10'000, [&](std::size_t i) { return i == spike ? 200 : 0; }), 1'000'000);
        f.view.signals_changed();
        const double at = static_cast<double>(spike) / 10'000;
        const QColor colour = PlotView::colour(0);
        for (double width : {100.0, 10.0, 1.0, 0.01, 0.001}) {
            const double from = std::max(0.0, at - width / 3);
            f.view.set_time_range({from, from + width});
            const QImage image = f.render();
            const int x = static_cast<int>(std::lround(f.view.pixel_of(at)));
            const int top = static_cast<int>(std::lround(f.view.value_pixel(0, 200)));
            const int zero = static_cast<int>(std::lround(f.view.value_pixel(0, 0)));
            // The peak is drawn at the spike's column (or beside it), up to the spike's value.
            int peak = 0;
            for (int dx = -1; dx <= 1; ++dx)
                peak += count_in_column(image, x + dx, top - 2, top + 2, colour);
            QVERIFY2(peak >= 1, qPrintable(QString("width %1").arg(width)));
            // And nothing beyond the neighbouring frames rises half as far.
            const int half = (top + zero) / 2;
            const double reach = std::max(3.0, f.view.pixel_of(at + 1.1e-4) - x);
            for (int column = f.lane().left() + 1; column < f.lane().right(); column += 7) {
                if (std::abs(column - x) > reach)
                    QVERIFY(count_in_column(image, column, top - 2, half, colour) == 0);
            }
        }
    }

    void marks_and_events_are_lines_at_their_times()
    {
        Fixture f;
        f.feed.add(byte_signal("a"));
        f.feed.append(frames(10, 10, [](std::size_t) { return 1; }), 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0, 10});
        f.view.set_marks({{3.0, 1}, {7.25, 2}});
        f.view.set_events({{9.0, PlotEventKind::loss}});
        const QImage image = f.render();
        const QRect lane = f.lane();
        for (double t : {3.0, 7.25}) {
            const int x = static_cast<int>(std::lround(f.view.pixel_of(t)));
            const int hits =
                std::max(count_in_column(image, x, lane.top(), lane.bottom(), PlotView::mark_colour()),
                         count_in_column(image, x - 1, lane.top(), lane.bottom(), PlotView::mark_colour()));
            QVERIFY2(hits > lane.height() * 7 / 10, qPrintable(QString("mark at %1").arg(t)));
        }
        const int loss = static_cast<int>(std::lround(f.view.pixel_of(9.0)));
        QVERIFY(std::max(count_in_column(image, loss, lane.top(), lane.bottom(), QColor(0xc0, 0, 0)),
                         count_in_column(image, loss - 1, lane.top(), lane.bottom(), QColor(0xc0, 0, 0))) >
                lane.height() / 3); // dashed
        // No mark colour anywhere else, e.g. at 5 s.
        QCOMPARE(count_in_column(image, static_cast<int>(f.view.pixel_of(5.0)), lane.top(), lane.bottom(),
                                 PlotView::mark_colour()),
                 0);
    }

    void value_table_signals_step_and_are_labelled()
    {
        Fixture f;
        f.feed.add(byte_signal("gear", {{0, "Park"}, {1, "Drive"}, {2, "Reverse"}}));
        // Park for 2 s, Drive for 2 s, Reverse for 2 s, 10 frames a second.
        f.feed.append(frames(6, 10, [](std::size_t i) { return i / 20; }), 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0, 6});
        const QImage image = f.render();
        const QColor colour = PlotView::colour(0);
        // Steps: flat at Drive's value just before the change to Reverse (a slope would be lower there).
        const int x = static_cast<int>(std::lround(f.view.pixel_of(3.95)));
        const int drive = static_cast<int>(std::lround(f.view.value_pixel(0, 1)));
        QVERIFY(count_in_column(image, x, drive - 2, drive + 2, colour) >= 1);
        const int reverse = static_cast<int>(std::lround(f.view.value_pixel(0, 2)));
        QCOMPARE(count_in_column(image, x, reverse - 2, drive - 4, colour), 0);
        auto ticker =
            f.view.plot().axisRect(0)->axis(QCPAxis::atLeft)->ticker().dynamicCast<QCPAxisTickerText>();
        QVERIFY(ticker);
        QCOMPARE(ticker->ticks().value(2), QString("Reverse"));
        f.view.set_cursor(2.5);
        QVERIFY2(f.view.cursor_text().contains("gear = Drive"), qPrintable(f.view.cursor_text()));
    }

    void mouse_zooms_pans_fits_and_picks()
    {
        Fixture f;
        f.feed.add(byte_signal("a"));
        f.feed.add(byte_signal("b"));
        f.feed.append(frames(10, 10, [](std::size_t i) { return i; }), 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0, 10});
        QVERIFY(!f.view.following());
        QWidget* canvas = &f.view.plot();
        const QRect lane = f.lane();
        const QPoint middle(static_cast<int>(f.view.pixel_of(5.0)), lane.center().y());

        // Wheel up one notch at 5 s: 15 % narrower about the pointer.
        QWheelEvent wheel(middle, canvas->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QCOMPARE(f.view.time_range().width(), 8.5);
        QVERIFY(std::abs((f.view.time_range().from + f.view.time_range().to) / 2 - 5.0) < 0.02);

        // Drag right by a tenth of the lane's width: earlier times by a tenth of the window.
        f.view.set_time_range({0, 10});
        const QPoint to = middle + QPoint(lane.width() / 10, 0);
        QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        QVERIFY(std::abs(f.view.time_range().from + 1.0) < 0.05);

        // Shift+drag from 2 s to 4 s zooms into the box.
        f.view.set_time_range({0, 10});
        const QPoint a(static_cast<int>(std::lround(f.view.pixel_of(2))), middle.y());
        const QPoint b(static_cast<int>(std::lround(f.view.pixel_of(4))), middle.y());
        QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, a);
        QTest::mouseMove(canvas, b);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, b);
        QVERIFY(std::abs(f.view.time_range().from - 2) < 0.05 && std::abs(f.view.time_range().to - 4) < 0.05);

        // Double-click fits everything.
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, middle);
        QVERIFY(f.view.time_range().from < 0 && f.view.time_range().to > 9.9);

        // A click on the point at 3.0 s picks it (the frame that carries it).
        f.view.set_time_range({0, 10});
        f.render();
        QSignalSpy picked(&f.view, &PlotView::point_picked);
        const QPoint point(static_cast<int>(std::lround(f.view.pixel_of(3.0))),
                           static_cast<int>(std::lround(f.view.value_pixel(0, 30))));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, point);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(1).toDouble(), 3.0);
        QCOMPARE(f.view.cursor(), std::optional<double>(3.0));

        // Ctrl+click sets the second cursor; the text gives the differences in the signal's unit.
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier,
                          QPoint(static_cast<int>(std::lround(f.view.pixel_of(5.0))), point.y()));
        QVERIFY(f.view.second_cursor());
        QVERIFY2(f.view.cursor_text().contains("Δa = 20 V"), qPrintable(f.view.cursor_text()));
    }

    void following_tracks_the_newest_time_until_the_user_moves_away()
    {
        Fixture f;
        f.feed.add(byte_signal("a"));
        QVERIFY(f.view.following());
        f.feed.append(frames(30, 10, [](std::size_t i) { return i % 7; }), 1'000'000);
        f.view.points_changed();
        QVERIFY(f.view.time_range().from <= 29.9 && f.view.time_range().to >= 29.9);
        QSignalSpy changed(&f.view, &PlotView::following_changed);
        f.view.set_time_range({0, 5});
        QVERIFY(!f.view.following());
        QCOMPARE(changed.count(), 1);
        f.view.points_changed();
        QCOMPARE(f.view.time_range(), (PlotRange{0, 5}));
        f.view.set_following(true);
        QVERIFY(f.view.time_range().to >= 29.9);
    }

    void value_axis_fits_the_lines_running_through_the_view()
    {
        Fixture f;
        f.feed.add(byte_signal("ramp"));
        // 0 at t = 0 and 100 at t = 1; a step signal holding 20 then 80 beside it in one lane.
        std::vector<Frame> two = frames(2, 1, [](std::size_t i) { return i * 100; });
        f.feed.append(two, 1'000'000);
        f.view.signals_changed();
        struct Case {
            PlotRange view;
            double low, high; // what the line reaches inside the view
        };
        for (const Case c :
             {Case{{0.4, 0.6}, 40, 60}, Case{{-0.5, 0.25}, 0, 25}, Case{{0.9, 1.5}, 90, 100}}) {
            f.view.set_time_range(c.view);
            const QCPRange shown = f.view.plot().axisRect(0)->axis(QCPAxis::atLeft)->range();
            QVERIFY2(
                shown.lower <= c.low && shown.upper >= c.high && shown.size() < (c.high - c.low) * 2,
                qPrintable(
                    QString("%1..%2 for %3..%4").arg(shown.lower).arg(shown.upper).arg(c.low).arg(c.high)));
        }
    }

    void dense_data_leaves_no_empty_pixel_column()
    {
        Fixture f;
        f.feed.add(byte_signal("noise"));
        // 0 and 200 alternating at 3 kHz for 10 s: every pixel column holds both, down to two or
        // three frames a column, which sit anywhere in it.
        f.feed.append(frames(10, 3'000, [](std::size_t i) { return i % 2 ? 200 : 0; }), 1'000'000);
        f.view.signals_changed();
        for (const PlotRange range : {PlotRange{0, 10}, PlotRange{1.2345, 3.891}, PlotRange{3.3, 4.0}}) {
            f.view.set_time_range(range);
            const QImage image = f.render();
            const int top = static_cast<int>(std::lround(f.view.value_pixel(0, 200)));
            const int zero = static_cast<int>(std::lround(f.view.value_pixel(0, 0)));
            for (int x = f.lane().left() + 2; x < f.lane().right() - 2; ++x)
                QVERIFY2(count_in_column(image, x, top, zero, PlotView::colour(0)) > (zero - top) / 2,
                         qPrintable(QString("column %1 of %2..%3").arg(x).arg(range.from).arg(range.to)));
        }
    }

    void time_labels_tell_their_ticks_apart()
    {
        struct Case {
            double step;
            int decimals;
        };
        for (const Case c : {Case{5, 0}, Case{0.25, 2}, Case{0.0005, 4}, Case{2e-6, 6}, Case{0.1, 1}})
            QCOMPARE(tick_decimals(c.step), c.decimals);
        Fixture f;
        f.feed.add(byte_signal("a"));
        f.feed.append(frames(600, 10, [](std::size_t i) { return i % 5; }), 1'000'000);
        f.view.signals_changed();
        // A millisecond around 493.966 s: no two labels alike, none on another.
        f.view.set_time_range({493.9655, 493.9665});
        f.render();
        QCPAxis* time = f.view.plot().axisRect(0)->axis(QCPAxis::atBottom);
        const QVector<QString> labels = time->tickVectorLabels();
        QVERIFY(labels.size() >= 2);
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        const QFontMetrics metrics(time->tickLabelFont());
        const QVector<double> ticks = time->tickVector();
        for (int i = 1; i < ticks.size(); ++i)
            QVERIFY(time->coordToPixel(ticks[i]) - time->coordToPixel(ticks[i - 1]) >
                    (metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(labels[i - 1])) / 2);
    }

    void many_lanes_stay_readable_and_scroll()
    {
        Fixture f;
        // Ten signals of one message, one with a long name and twenty value texts.
        std::vector<std::pair<double, std::string>> texts;
        for (int v = 0; v < 20; ++v)
            texts.emplace_back(v, "State number " + std::to_string(v));
        for (int i = 0; i < 10; ++i)
            f.feed.add(byte_signal(i == 3 ? "VehicleDynamics.LongitudinalAccelerationOffsetCompensated"
                                          : "s" + std::to_string(i),
                                   i == 5 ? texts : std::vector<std::pair<double, std::string>>{}));
        f.feed.append(frames(10, 10, [](std::size_t i) { return i % 20; }), 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0, 10});
        f.render();
        QCustomPlot& plot = f.view.plot();
        QCOMPARE(plot.axisRectCount(), 10);
        // Every lane keeps its least height, the last one with its time labels and title in the
        // plot too: the lanes scroll in the 300 px view.
        for (int k = 0; k < plot.axisRectCount(); ++k)
            QVERIFY2(plot.axisRect(k)->height() >= PlotView::min_lane_height,
                     qPrintable(QString::number(plot.axisRect(k)->height())));
        QVERIFY2(
            plot.axisRect(9)->outerRect().bottom() <= plot.height(),
            qPrintable(QString("%1 of %2").arg(plot.axisRect(9)->outerRect().bottom()).arg(plot.height())));
        auto* lanes = f.view.findChild<QScrollArea*>(QStringLiteral("plot_lanes"));
        QVERIFY(lanes && lanes->verticalScrollBar()->maximum() > 0);
        // The long title is shortened on its axis and whole in the tooltip's text.
        const QString shown = plot.axisRect(3)->axis(QCPAxis::atLeft)->label();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(f.view.lane_title(3).startsWith(QStringLiteral("LongitudinalAccelerationOffsetCompensated")));
        // Value texts and numbers: never more labels than the lane's height holds.
        for (int k : {0, 5}) {
            QCPAxis* value = plot.axisRect(k)->axis(QCPAxis::atLeft);
            const int room = plot.axisRect(k)->height() / QFontMetrics(value->tickLabelFont()).height();
            QVERIFY2(value->tickVectorLabels().size() <= room,
                     qPrintable(QString("%1 labels in %2").arg(value->tickVectorLabels().size()).arg(room)));
        }
    }

    void short_lane_titles_keep_the_signal_name_before_the_bus()
    {
        // Four signals of one bus in 64-unit lanes: "CAN0: …" would say nothing, the bus is the same
        // in every lane; with two buses the bus stays in front.
        for (const bool two_buses : {false, true}) {
            Fixture f;
            for (int i = 0; i < 4; ++i) {
                PlotSignal s = byte_signal("Engine.EngineSpeed" + std::to_string(i));
                s.bus = static_cast<std::uint8_t>(two_buses ? i % 2 : 0);
                f.feed.add(std::move(s));
            }
            f.feed.append(frames(10, 10, [](std::size_t i) { return i % 20; }), 1'000'000);
            f.view.signals_changed();
            f.render();
            for (int k = 0; k < 4; ++k) {
                const QString shown = f.view.plot().axisRect(k)->axis(QCPAxis::atLeft)->label();
                QVERIFY(f.view.lane_title(static_cast<std::size_t>(k)).startsWith(QStringLiteral("CAN")));
                QVERIFY2(shown.startsWith(two_buses ? QStringLiteral("CAN") : QStringLiteral("Engine")),
                         qPrintable(shown));
            }
        }
    }

    void a_click_while_following_stops_following()
    {
        Fixture f;
        f.feed.add(byte_signal("a"));
        f.feed.append(frames(30, 10, [](std::size_t i) { return i % 7; }), 1'000'000);
        f.view.points_changed();
        QVERIFY(f.view.following());
        QTest::mouseClick(&f.view.plot(), Qt::LeftButton, {}, f.lane().center());
        QVERIFY(!f.view.following());
        QVERIFY(f.view.cursor());
        const PlotRange held = f.view.time_range();
        f.feed.append(frames(40, 10, [](std::size_t i) { return i % 3; }), 1'000'000);
        f.view.points_changed();
        QCOMPARE(f.view.time_range(), held);
    }

    void writes_png_svg_and_csv()
    {
        Fixture f;
        f.feed.add(byte_signal("a, \"quoted\""));
        f.feed.add(byte_signal("b"));
        f.feed.append(frames(1, 4, [](std::size_t i) { return i; }), 1'000'000);
        f.view.signals_changed();
        f.view.set_time_range({0.2, 0.6});
        QTemporaryDir dir;
        const QString png = dir.filePath("plot.png"), svg = dir.filePath("plot.svg"),
                      csv = dir.filePath("plot.csv");
        f.view.save_png(png);
        f.view.save_svg(svg);
        f.view.save_csv(csv);
        QVERIFY(!QImage(png).isNull());
        QFile svg_file(svg);
        QVERIFY(svg_file.open(QIODevice::ReadOnly));
        QVERIFY(svg_file.readAll().contains("<svg"));
        QFile csv_file(csv);
        QVERIFY(csv_file.open(QIODevice::ReadOnly));
        // Frames at 0.25 and 0.5 s are in the range; both signals read the same byte.
        QCOMPARE(QString::fromUtf8(csv_file.readAll()),
                 QString("time,\"a, \"\"quoted\"\"\",\"b\"\r\n0.250000,1,1\r\n0.500000,2,2\r\n"));
    }

    void typed_in_signal_reads_its_bits()
    {
        ByteSignal initial;
        initial.id = 0x1A0;
        ByteSignalDialog dialog(initial);
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // A Motorola 12-bit signal whose MSB is bit 7 (byte 0, top): bytes 0 and the top half of 1.
        dialog.start_box->setValue(7);
        dialog.length_box->setValue(12);
        dialog.order_box->setCurrentIndex(1);
        dialog.type_box->setCurrentIndex(1); // signed
        dialog.factor_box->setValue(0.5);
        dialog.offset_box->setValue(10);
        dialog.name_box->setText("torque");
        QVERIFY(ok->isEnabled());
        const auto typed = dialog.value();
        QVERIFY(typed);
        const PlotSignal signal = plot_signal(*typed);
        QCOMPARE(signal.definition, 0x1A0u);
        QCOMPARE(signal.name, std::string("torque"));
        Frame f{};
        f.id = 0x1A0;
        f.length = 2;
        f.data[0] = 0xFF;
        f.data[1] = 0xE0; // 0xFFE = -2 as 12-bit signed
        QCOMPARE(signal.value(f), std::optional<double>(-2 * 0.5 + 10));
        f.length = 1; // too short: no value
        QVERIFY(!signal.value(f));

        // Extended identifiers carry an x; a standard identifier above 7FF is refused.
        dialog.id_box->setText("18FF0001x");
        QVERIFY(ok->isEnabled());
        QCOMPARE(plot_signal(*dialog.value()).definition, 0x98FF0001u);
        dialog.id_box->setText("800");
        QVERIFY(!ok->isEnabled());
        QVERIFY(!dialog.value());
        QVERIFY(!dialog.error_label->isHidden());
        // Bits past the 64th byte are no signal.
        dialog.id_box->setText("100");
        dialog.order_box->setCurrentIndex(0);
        dialog.start_box->setValue(500);
        dialog.length_box->setValue(32);
        QVERIFY(!ok->isEnabled());
    }

    void panel_adds_removes_and_exports()
    {
        const std::vector<Frame> history = frames(2, 10, [](std::size_t i) { return i; });
        PlotPanel panel([&](PlotFeed& feed) { feed.rebuild(history, 1'000'000); });
        panel.resize(800, 400);
        panel.show();
        panel.add_signal(byte_signal("a"));
        QCOMPARE(panel.feed().series(0).size(), history.size());
        QVERIFY(panel.follow_button()->isChecked());
        panel.view().set_time_range({0, 1});
        QVERIFY(!panel.follow_button()->isChecked()); // moving away stops following, the button shows it
        panel.follow_button()->click();
        QVERIFY(panel.view().following());

        QTemporaryDir dir;
        QString asked;
        panel.set_save_chooser([&](const QString& caption, const QString&) {
            asked = caption;
            return dir.filePath("picture"); // no extension: PNG
        });
        panel.export_picture();
        QVERIFY(!QImage(dir.filePath("picture.png")).isNull());
        panel.set_save_chooser([&](const QString&, const QString&) { return dir.filePath("data.csv"); });
        panel.export_data();
        QVERIFY(QFile::exists(dir.filePath("data.csv")));

        panel.view().set_cursor(0.55);
        QVERIFY2(panel.cursor_label()->text().contains("a = 5 V"), qPrintable(panel.cursor_label()->text()));
        panel.remove_signal(0);
        QCOMPARE(panel.feed().size(), 0u);
    }
};

TVR_QTEST_SUITE(PlotViewTest)

#include "plot_view_test.moc"
