#include "ui/plot/plot_view.h"

#include "ui/plot/plot_theme.h"
#include "ui/plot/plot_ticks.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace tvr {

namespace {

// The value a signal has at `time`: its last point at or before it.
std::optional<double> value_at(const PlotSeries& series, double time)
{
    const std::size_t after = series.lower_bound(time);
    if (after < series.size() && series.at(after).time == time)
        return series.at(after).value;
    if (after == 0)
        return std::nullopt;
    return series.at(after - 1).value;
}

QString with_unit(double value, const PlotSignal& signal)
{
    for (const auto& [raw, text] : signal.labels) {
        if (raw == value)
            return QString::fromStdString(text);
    }
    QString text = QString::number(value, 'g', 10);
    if (!signal.unit.empty())
        text += ' ' + QString::fromStdString(signal.unit);
    return text;
}

} // namespace

PlotView::PlotView(const PlotFeed& feed, QWidget* parent) : QWidget(parent), feed_(feed)
{
    plot_ = new QCustomPlot(this);
    plot_->setObjectName("plot");
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setPlottingHint(QCP::phCacheLabels, true);
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    plot_->setNotAntialiasedElements(QCP::aePlottables);
    plot_->installEventFilter(this);
    plot_->setMinimumHeight(120);
    // Lanes keep a readable height; more than fit scroll.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("plot_lanes"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(plot_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    paint_plot(*plot_, plot_colours(theme_));
    rebuild_lanes();
}

PlotView::~PlotView() = default;

QColor PlotView::colour(std::size_t index)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    return colours[index % std::size(colours)];
}

QColor PlotView::mark_colour()
{
    return QColor(0x9a, 0x9a, 0x00); // olive: no signal's colour, nor the events' grey and red
}

QString PlotView::lane_title(std::size_t lane) const
{
    return lane < titles_.size() ? titles_[lane] : QString();
}

void PlotView::signals_changed()
{
    rebuild_lanes();
    if (!following_ && feed_.size() > 0 && graphs_.size() == 1)
        fit_all();
    else
        points_changed();
    // The read-out names the signals plotted now.
    emit cursor_moved();
}

void PlotView::points_changed()
{
    if (following_) {
        if (const auto newest = feed_.newest()) {
            if (!fitted_) {
                // The first points: show everything so far, at least ten seconds.
                const double oldest = *feed_.oldest();
                range_ = {oldest, std::max(*newest, oldest + 10)};
                fitted_ = true;
            }
            range_ = follow_range(range_, *newest);
        }
    }
    redraw();
}

void PlotView::set_overlay(bool overlay)
{
    if (overlay == overlay_)
        return;
    overlay_ = overlay;
    rebuild_lanes();
    redraw();
}

void PlotView::set_theme(Theme theme)
{
    if (theme == theme_)
        return;
    theme_ = theme;
    const PlotColours& colours = plot_colours(theme_);
    paint_plot(*plot_, colours);
    for (QCPAxisRect* lane : lanes_)
        paint_lane(*lane, colours);
    if (overlay_ && plot_->legend)
        paint_legend(*plot_->legend, colours);
    redraw();
}

void PlotView::set_marks(std::vector<PlotMark> marks)
{
    marks_ = std::move(marks);
    redraw();
}

void PlotView::set_events(std::vector<PlotEvent> events)
{
    events_ = std::move(events);
    redraw();
}

void PlotView::set_time_range(PlotRange range)
{
    set_range(range, true);
}

void PlotView::set_range(PlotRange range, bool by_user)
{
    range_ = range;
    if (by_user && following_) {
        following_ = false;
        emit following_changed(false);
    }
    redraw();
}

void PlotView::fit_all()
{
    const auto oldest = feed_.oldest();
    const auto newest = feed_.newest();
    for (QCPAxisRect* lane : lanes_)
        lane->setProperty("value_manual", false);
    if (oldest && newest)
        set_range(fit_range(*oldest, *newest), true);
    else
        redraw();
}

void PlotView::set_following(bool follow)
{
    if (follow == following_)
        return;
    following_ = follow;
    emit following_changed(follow);
    points_changed();
}

void PlotView::set_cursor(std::optional<double> time)
{
    cursor_ = time;
    redraw();
    emit cursor_moved();
}

void PlotView::set_second_cursor(std::optional<double> time)
{
    second_cursor_ = time;
    redraw();
    emit cursor_moved();
}

QString PlotView::cursor_text() const
{
    if (!cursor_)
        return {};
    QString text = QStringLiteral("t = %1 s").arg(*cursor_, 0, 'f', 6);
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        const PlotSignal& signal = feed_.signal(i);
        const auto value = value_at(feed_.series(i), *cursor_);
        text += QStringLiteral("   %1 = %2")
                    .arg(QString::fromStdString(shown_name(signal)),
                         value ? with_unit(*value, signal) : QStringLiteral("-"));
    }
    if (second_cursor_) {
        text += QStringLiteral("\nΔt = %1 s").arg(*second_cursor_ - *cursor_, 0, 'f', 6);
        for (std::size_t i = 0; i < feed_.size(); ++i) {
            const PlotSignal& signal = feed_.signal(i);
            const auto a = value_at(feed_.series(i), *cursor_);
            const auto b = value_at(feed_.series(i), *second_cursor_);
            // A difference is a number in the signal's unit, never one of its value texts.
            QString difference = QStringLiteral("-");
            if (a && b) {
                difference = QString::number(*b - *a, 'g', 10);
                if (!signal.unit.empty())
                    difference += ' ' + QString::fromStdString(signal.unit);
            }
            text += QStringLiteral("   Δ%1 = %2").arg(QString::fromStdString(shown_name(signal)), difference);
        }
    }
    return text;
}

std::size_t PlotView::lane_of(std::size_t signal) const
{
    return overlay_ ? 0 : signal;
}

void PlotView::rebuild_lanes()
{
    plot_->clearItems();
    plot_->clearGraphs();
    plot_->plotLayout()->clear();
    lanes_.clear();
    graphs_.clear();
    titles_.clear();
    value_texts_.clear();
    box_ = nullptr;
    auto* group = new QCPMarginGroup(plot_);
    const std::size_t lanes = std::max<std::size_t>(1, overlay_ ? 1 : feed_.size());
    for (std::size_t i = 0; i < lanes; ++i) {
        auto* lane = new QCPAxisRect(plot_);
        plot_->plotLayout()->addElement(static_cast<int>(i), 0, lane);
        lane->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        lane->setupFullAxesBox(false);
        lane->setMinimumSize(0, min_lane_height); // of the plotting area: the grid gives the margins more
        paint_lane(*lane, plot_colours(theme_));
        const bool bottom = i + 1 == lanes;
        lane->axis(QCPAxis::atBottom)->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker));
        lane->axis(QCPAxis::atBottom)->setTickLabels(bottom);
        if (bottom)
            lane->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Time (s)"));
        lane->setProperty("value_manual", false);
        lanes_.push_back(lane);
    }
    titles_.resize(lanes_.size());
    value_texts_.resize(lanes_.size());
    // Each lane with its axes' margins; the last with the time labels under it.
    plot_->setMinimumHeight(std::max(120, static_cast<int>(lanes) * (min_lane_height + 26) + 44));
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        QCPAxisRect* lane = lanes_[lane_of(i)];
        QCPGraph* graph = plot_->addGraph(lane->axis(QCPAxis::atBottom), lane->axis(QCPAxis::atLeft));
        const PlotSignal& signal = feed_.signal(i);
        graph->setPen(QPen(colour(i), 1));
        graph->setAdaptiveSampling(false); // the data is reduced already
        graph->setName(QString::fromStdString(shown_name(signal)));
        if (!signal.labels.empty()) {
            graph->setLineStyle(QCPGraph::lsStepLeft);
            if (!overlay_) {
                lane->axis(QCPAxis::atLeft)
                    ->setTicker(QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText));
                for (const auto& [raw, text] : signal.labels)
                    value_texts_[lane_of(i)].emplace_back(raw, QString::fromStdString(text));
            }
        }
        if (!overlay_) {
            // The lane's axis names the signal alone; the cursor line and legend give the message too.
            const auto dot = signal.name.rfind('.');
            QString label =
                QString::fromStdString(dot == std::string::npos ? signal.name : signal.name.substr(dot + 1));
            if (!signal.unit.empty())
                label += QStringLiteral(" (%1)").arg(QString::fromStdString(signal.unit));
            if (const std::string bus = bus_label(signal); !bus.empty())
                label = QString::fromStdString(bus) + QStringLiteral(": ") + label;
            titles_[lane_of(i)] = label;
        }
        graphs_.push_back(graph);
    }
    if (overlay_ && feed_.size() > 0) {
        // The legend lives in a lane's inset layout and went with the old lanes: one is made anew.
        auto* legend = new QCPLegend;
        lanes_[0]->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
        legend->setLayer(QStringLiteral("legend"));
        paint_legend(*legend, plot_colours(theme_));
        plot_->legend = legend;
        for (QCPGraph* graph : graphs_)
            graph->addToLegend(legend);
    }
}

void PlotView::redraw()
{
    // One column per pixel of the lanes as they will be laid out: the layout is brought up to date
    // first (QCustomPlot would do it only when it paints).
    for (QCPAxisRect* lane : lanes_)
        lane->axis(QCPAxis::atBottom)->setRange(range_.from, range_.to);
    for (auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot_->plotLayout()->update(phase);
    // The least height of the plot from the lanes' own margins (the last one's time labels and
    // title): each lane keeps its least height, the lanes scroll beyond it.
    int needed = 0;
    for (QCPAxisRect* lane : lanes_)
        needed += min_lane_height + lane->margins().top() + lane->margins().bottom();
    needed = std::max(120, needed + plot_->plotLayout()->rowSpacing() * static_cast<int>(lanes_.size() - 1));
    if (!lanes_.empty() && plot_->minimumHeight() != needed) {
        plot_->setMinimumHeight(needed);
        plot_->resize(plot_->width(), std::max(plot_->height(), needed));
        for (auto phase : {QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
            plot_->plotLayout()->update(phase);
    }
    const int width = std::max(1, lanes_.empty() ? plot_->width() : lanes_.front()->width());
    const auto columns = static_cast<std::size_t>(width);
    std::vector<std::optional<std::pair<double, double>>> lane_values(lanes_.size());
    for (std::size_t i = 0; i < graphs_.size() && i < feed_.size(); ++i) {
        const PlotReduction r = reduce(feed_.series(i), range_.from, range_.to, columns);
        // Straight into QCustomPlot's own point records: no key and value lists to merge.
        QVector<QCPGraphData> points;
        points.reserve(static_cast<int>(columns * 4 + 2));
        const auto add = [&](double key, double value) { points.push_back(QCPGraphData(key, value)); };
        if (r.before)
            add(r.before->time, r.before->value);
        auto& range = lane_values[lane_of(i)];
        const auto widen = [&](double lo, double hi) {
            range = range ? std::pair{std::min(range->first, lo), std::max(range->second, hi)}
                          : std::pair{lo, hi};
        };
        const double column_width = (range_.to - range_.from) / static_cast<double>(columns);
        for (std::size_t k = 0; k < r.columns.size(); ++k) {
            const PlotColumn& c = r.columns[k];
            if (c.count == 0)
                continue;
            widen(c.min, c.max);
            add(c.first_time, c.first);
            if (c.count > 1) {
                // The extremes in the order that draws one stroke, at the column's centre: every
                // pixel column of dense data gets its stroke, with no white gap between them.
                const double centre = range_.from + (static_cast<double>(k) + 0.5) * column_width;
                const bool rising = c.last >= c.first;
                add(centre, rising ? c.min : c.max);
                add(centre, rising ? c.max : c.min);
                add(c.last_time, c.last);
            }
        }
        if (r.after)
            add(r.after->time, r.after->value);
        widen_by_edges(r, !feed_.signal(i).labels.empty(), range_.from, range_.to, range);
        graphs_[i]->data()->set(points, true);
    }
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
        QCPAxisRect* lane = lanes_[k];
        lane->axis(QCPAxis::atBottom)->setRange(range_.from, range_.to);
        if (!lane->property("value_manual").toBool() && lane_values[k]) {
            auto [lo, hi] = *lane_values[k];
            const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(lo) * 0.1);
            lane->axis(QCPAxis::atLeft)->setRange(lo - margin, hi + margin);
        }
    }
    fit_axes();
    draw_lines();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotView::widen_by_edges(const PlotReduction& r, bool steps, double from, double to,
                              std::optional<std::pair<double, double>>& range)
{
    const auto widen = [&range](double v) {
        range = range ? std::pair{std::min(range->first, v), std::max(range->second, v)} : std::pair{v, v};
    };
    // The first and last point in view.
    std::optional<PlotPoint> first, last;
    for (const PlotColumn& c : r.columns) {
        if (c.count == 0)
            continue;
        if (!first)
            first = PlotPoint{c.first_time, c.first};
        last = PlotPoint{c.last_time, c.last};
    }
    // The value a segment has at `t`: held for steps, on the line otherwise.
    const auto at = [steps](const PlotPoint& a, const PlotPoint& b, double t) {
        if (steps || b.time <= a.time)
            return a.value;
        return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
    };
    if (r.before)
        widen(at(*r.before, first ? *first : r.after.value_or(*r.before), from));
    if (r.after)
        widen(at(last ? *last : r.before.value_or(*r.after), *r.after, to));
}

void PlotView::fit_axes()
{
    // Whether every lane's title starts with the same bus ("CAN0: ").
    const auto bus_of = [](const QString& t) {
        const qsizetype colon = t.indexOf(QLatin1String(": "));
        return colon > 0 ? t.left(colon) : QString();
    };
    const QString first_bus = titles_.empty() ? QString() : bus_of(titles_.front());
    const bool one_bus =
        !first_bus.isEmpty() &&
        std::all_of(titles_.begin(), titles_.end(), [&](const QString& t) { return bus_of(t) == first_bus; });
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
        QCPAxisRect* lane = lanes_[k];
        QCPAxis* value = lane->axis(QCPAxis::atLeft);
        QCPAxis* time = lane->axis(QCPAxis::atBottom);
        const QFontMetrics labels(value->tickLabelFont());
        // As many value ticks as the lane's height has room for, never one on another.
        const int room = std::max(1, lane->height() / (labels.height() + 6));
        if (auto texts = value->ticker().dynamicCast<QCPAxisTickerText>()) {
            texts->clear();
            for (const auto& [raw, text] : thinned(value_texts_[k], room))
                texts->addTick(raw, text);
        } else {
            value->ticker()->setTickCount(std::min(5, room));
            // The count as asked: the readable steps can give more ticks than the lane holds.
            value->ticker()->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
        }
        // Time labels as wide as the range's end with its decimals, and a gap.
        const QString widest = QString::number(range_.to, 'f', 6);
        time->ticker()->setTickCount(
            std::min(8, tick_count(lane->width(),
                                   QFontMetrics(time->tickLabelFont()).horizontalAdvance(widest) + 24)));
        // The title shortened to the lane's height; the full one is the tooltip. Where every lane
        // has the same bus, the bus goes first, so that a short lane still names its signal.
        const QFontMetrics title(value->labelFont());
        const int length = std::max(0, lane->height() - 4);
        QString shown = titles_[k];
        if (title.horizontalAdvance(shown) > length && one_bus)
            shown = shown.mid(shown.indexOf(QLatin1String(": ")) + 2);
        value->setLabel(title.elidedText(shown, Qt::ElideRight, length));
    }
}

void PlotView::draw_lines()
{
    // Items are few (marks, events, cursors): made again at every redraw, in every lane.
    const QCPItemRect* keep = box_;
    for (int i = plot_->itemCount() - 1; i >= 0; --i) {
        if (plot_->item(i) != keep)
            plot_->removeItem(i);
    }
    const PlotColours& colours = plot_colours(theme_);
    const auto line = [&](double time, const QPen& pen, const QString& label) {
        if (time < range_.from || time > range_.to)
            return;
        for (std::size_t k = 0; k < lanes_.size(); ++k) {
            QCPAxisRect* lane = lanes_[k];
            auto* item = new QCPItemLine(plot_);
            item->setClipAxisRect(lane);
            for (QCPItemPosition* end : {item->start, item->end}) {
                end->setAxes(lane->axis(QCPAxis::atBottom), lane->axis(QCPAxis::atLeft));
                end->setAxisRect(lane);
                end->setTypeX(QCPItemPosition::ptPlotCoords);
                end->setTypeY(QCPItemPosition::ptAxisRectRatio);
            }
            item->start->setCoords(time, 0);
            item->end->setCoords(time, 1);
            item->setPen(pen);
            if (k == 0 && !label.isEmpty()) {
                auto* text = new QCPItemText(plot_);
                text->setClipAxisRect(lane);
                text->position->setAxes(lane->axis(QCPAxis::atBottom), lane->axis(QCPAxis::atLeft));
                text->position->setAxisRect(lane);
                text->position->setTypeX(QCPItemPosition::ptPlotCoords);
                text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
                text->position->setCoords(time, 0);
                text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
                text->setText(label);
                text->setColor(pen.color());
                text->setPadding(QMargins(3, 1, 3, 1));
            }
        }
    };
    for (const PlotEvent& event : events_) {
        const QString label = event.kind == PlotEventKind::start  ? QStringLiteral("Start")
                              : event.kind == PlotEventKind::stop ? QStringLiteral("Stop")
                                                                  : QStringLiteral("Loss");
        line(event.time,
             QPen(event.kind == PlotEventKind::loss ? colours.loss : colours.event, 1, Qt::DashLine), label);
    }
    for (const PlotMark& mark : marks_)
        line(mark.time, QPen(mark_colour(), 1), QString::number(mark.number));
    if (cursor_)
        line(*cursor_, QPen(colours.cursor, 1), {});
    if (second_cursor_)
        line(*second_cursor_, QPen(colours.cursor, 1, Qt::DotLine), {});
}

double PlotView::pixel_of(double time) const
{
    return lanes_.empty() ? 0 : lanes_.front()->axis(QCPAxis::atBottom)->coordToPixel(time);
}

double PlotView::time_of(double pixel) const
{
    return lanes_.empty() ? 0 : lanes_.front()->axis(QCPAxis::atBottom)->pixelToCoord(pixel);
}

double PlotView::value_pixel(std::size_t index, double value) const
{
    return lanes_[lane_of(index)]->axis(QCPAxis::atLeft)->coordToPixel(value);
}

QCPAxisRect* PlotView::lane_at(const QPoint& point) const
{
    for (QCPAxisRect* lane : lanes_) {
        if (lane->rect().contains(point))
            return lane;
    }
    return nullptr;
}

bool PlotView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel:
        wheel(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
        press(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        release(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        fit_all();
        return true;
    case QEvent::ToolTip: {
        // Left of a lane, over its title: the title in full.
        const auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t k = 0; k < lanes_.size(); ++k) {
            const QRect rect = lanes_[k]->rect();
            if (help->pos().x() < rect.left() && help->pos().y() >= rect.top() &&
                help->pos().y() <= rect.bottom() && !titles_[k].isEmpty()) {
                QToolTip::showText(help->globalPos(), titles_[k], plot_);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    case QEvent::Resize:
        QMetaObject::invokeMethod(
            this, [this] { redraw(); }, Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

void PlotView::wheel(QWheelEvent* event)
{
    const double factor = wheel_zoom_factor(event->angleDelta().y());
    const QPointF at = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        if (QCPAxisRect* lane = lane_at(at.toPoint())) {
            QCPAxis* axis = lane->axis(QCPAxis::atLeft);
            const double anchor = axis->pixelToCoord(at.y());
            const PlotRange r =
                zoom_at({axis->range().lower, axis->range().upper}, anchor, factor, 1e-12, 1e300);
            axis->setRange(r.from, r.to);
            lane->setProperty("value_manual", true);
            redraw();
        }
        return;
    }
    set_range(zoom_at(range_, time_of(at.x()), factor), true);
}

void PlotView::press(QMouseEvent* event)
{
    press_at_ = last_at_ = event->pos();
    moved_ = false;
    const bool box = event->button() == Qt::RightButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    drag_ = box ? Drag::box : event->button() == Qt::LeftButton ? Drag::pan : Drag::none;
}

void PlotView::move(QMouseEvent* event)
{
    if (drag_ == Drag::none)
        return;
    const QPoint at = event->pos();
    if ((at - press_at_).manhattanLength() > 3)
        moved_ = true;
    if (!moved_)
        return;
    if (drag_ == Drag::pan) {
        const int width = lanes_.empty() ? 1 : lanes_.front()->width();
        set_range(pan_by(range_, at.x() - last_at_.x(), width), true);
    } else if (drag_ == Drag::box && !lanes_.empty()) {
        if (!box_) {
            box_ = new QCPItemRect(plot_);
            box_->setPen(QPen(QColor(0x30, 0x60, 0xc0), 1, Qt::DashLine));
            box_->setBrush(QColor(0x30, 0x60, 0xc0, 40));
            for (QCPItemPosition* corner : {box_->topLeft, box_->bottomRight})
                corner->setType(QCPItemPosition::ptAbsolute);
        }
        box_->topLeft->setCoords(std::min(press_at_.x(), at.x()), lanes_.front()->top());
        box_->bottomRight->setCoords(std::max(press_at_.x(), at.x()), lanes_.back()->bottom());
        plot_->replot(QCustomPlot::rpQueuedReplot);
    }
    last_at_ = at;
}

void PlotView::release(QMouseEvent* event)
{
    const Drag drag = drag_;
    drag_ = Drag::none;
    if (box_) {
        plot_->removeItem(box_);
        box_ = nullptr;
    }
    if (drag == Drag::box && moved_) {
        set_range(box_zoom(time_of(press_at_.x()), time_of(event->pos().x())), true);
        return;
    }
    if (!moved_ && event->button() == Qt::LeftButton) {
        // A look at a point: the view stays where it is.
        if (following_) {
            following_ = false;
            emit following_changed(false);
        }
        if (event->modifiers() & Qt::ControlModifier)
            set_second_cursor(time_of(event->pos().x()));
        else
            pick(event->pos());
    }
}

void PlotView::pick(const QPoint& point)
{
    // The point nearest to the pointer among the signals of the lane under it.
    QCPAxisRect* lane = lane_at(point);
    if (!lane)
        return;
    const double time = time_of(point.x());
    std::optional<std::size_t> best_signal;
    double best_time = 0, best_distance = INFINITY;
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        if (lanes_[lane_of(i)] != lane)
            continue;
        const PlotSeries& series = feed_.series(i);
        const auto nearest = series.nearest(time);
        if (!nearest)
            continue;
        const PlotPoint p = series.at(*nearest);
        const double dx = pixel_of(p.time) - point.x();
        const double dy = value_pixel(i, p.value) - point.y();
        const double distance = std::hypot(dx, dy);
        if (distance < best_distance) {
            best_distance = distance;
            best_signal = i;
            best_time = p.time;
        }
    }
    if (!best_signal) {
        set_cursor(time);
        return;
    }
    set_cursor(best_time);
    emit point_picked(*best_signal, best_time);
}

} // namespace tvr
