// The plot's files: the picture as PNG or SVG, and the shown time range as CSV with the values as
// the decoder prints them.
#include "decode/signal_text.h"
#include "ui/plot/plot_view.h"

#include <QFile>
#include <QSvgGenerator>
#include <QTextStream>
#include <cmath>
#include <qcustomplot.h>
#include <stdexcept>

namespace tvr {

namespace {

// A database signal's value as the decoder prints it (the exact decimal its factor and offset give);
// a typed-in signal's with the decoder's ten significant digits.
std::string number_text(const PlotSignal& signal, double value)
{
    return signal.number_text ? signal.number_text(value) : short_number(value);
}

} // namespace

void PlotView::save_png(const QString& path, int width, int height)
{
    redraw();
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    if (!plot_->savePng(path, width, height))
        throw std::runtime_error("Could not write the picture");
}

void PlotView::save_svg(const QString& path)
{
    redraw();
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(plot_->size());
    svg.setViewBox(QRect(QPoint(0, 0), plot_->size()));
    svg.setTitle(QStringLiteral("Signal plot"));
    QCPPainter painter;
    if (!painter.begin(&svg))
        throw std::runtime_error("Could not write the picture");
    plot_->toPainter(&painter, plot_->width(), plot_->height());
    painter.end();
}

void PlotView::save_csv(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not write the plot data");
    QTextStream out(&file);
    out << "time";
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        QString name = QString::fromStdString(shown_name(feed_.signal(i)));
        name.replace('"', QStringLiteral("\"\""));
        out << ",\"" << name << '"';
    }
    out << "\r\n";
    // One row per point time of any signal in the range, merged in time order; a signal without a
    // point at that time leaves its cell empty.
    std::vector<std::size_t> next(feed_.size()), end(feed_.size());
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        next[i] = feed_.series(i).lower_bound(range_.from);
        end[i] = feed_.series(i).lower_bound(std::nextafter(range_.to, INFINITY));
    }
    for (;;) {
        double time = INFINITY;
        for (std::size_t i = 0; i < feed_.size(); ++i) {
            if (next[i] < end[i])
                time = std::min(time, feed_.series(i).at(next[i]).time);
        }
        if (time == INFINITY)
            break;
        out << QString::number(time, 'f', 6);
        for (std::size_t i = 0; i < feed_.size(); ++i) {
            out << ',';
            if (next[i] < end[i] && feed_.series(i).at(next[i]).time == time)
                out << QString::fromStdString(
                    number_text(feed_.signal(i), feed_.series(i).at(next[i]++).value));
        }
        out << "\r\n";
    }
    out.flush();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Could not write the plot data");
}

} // namespace tvr
