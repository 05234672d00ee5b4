/*
 * Holds one fixed colour set for each theme and puts it onto QCustomPlot's background, lanes and
 * legends. The paint functions only set pens, brushes and colours; they do not replot, so the
 * caller redraws afterwards.
 */
#include "ui/plot/plot_theme.h"

#include <qcustomplot.h>

namespace tvr {

// The sets are static, so the returned reference stays valid for the whole run. Their values
// follow the field order of PlotColours: a field moved there must move in both lists too. A theme
// other than dark gets the light set.
const PlotColours& plot_colours(Theme theme)
{
    // Light: QCustomPlot's own look, as the plot always had it.
    static const PlotColours light{Qt::white,
                                   Qt::black,
                                   Qt::black,
                                   QColor(200, 200, 200),
                                   QColor(220, 220, 220),
                                   QColor(200, 200, 200),
                                   QColor(0x20, 0x20, 0x20),
                                   QColor(0x60, 0x60, 0x60),
                                   QColor(0xc0, 0x00, 0x00)};
    // Dark: the list's field colour behind, grid lines just above it, text as the list's.
    static const PlotColours dark{
        QColor(24, 25, 28),       QColor(226, 226, 226),    QColor(150, 150, 150),
        QColor(72, 74, 78),       QColor(50, 52, 56),       QColor(96, 98, 104),
        QColor(0xe0, 0xe0, 0xe0), QColor(0xa0, 0xa0, 0xa0), QColor(0xff, 0x50, 0x50)};
    return theme == Theme::dark ? dark : light;
}

void paint_plot(QCustomPlot& plot, const PlotColours& colours)
{
    plot.setBackground(QBrush(colours.background));
}

void paint_lane(QCPAxisRect& lane, const PlotColours& colours)
{
    // Covers all the lane's axes, those without labels too. Pens of width 0 draw one pixel wide at
    // any scale.
    for (QCPAxis* axis : lane.axes()) {
        axis->setBasePen(QPen(colours.axis, 0, Qt::SolidLine, Qt::SquareCap));
        axis->setTickPen(QPen(colours.axis, 0));
        axis->setSubTickPen(QPen(colours.axis, 0));
        axis->setTickLabelColor(colours.text);
        axis->setLabelColor(colours.text);
        axis->grid()->setPen(QPen(colours.grid, 0, Qt::DotLine));
        axis->grid()->setSubGridPen(QPen(colours.sub_grid, 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(colours.zero_line, 0, Qt::SolidLine));
    }
}

void paint_legend(QCPLegend& legend, const PlotColours& colours)
{
    legend.setBrush(QBrush(colours.background));
    legend.setBorderPen(QPen(colours.axis));
    legend.setTextColor(colours.text);
}

} // namespace tvr
