// The plot's colours in the window's two themes: background, axes, grid, text and the lines the plot
// draws of its own (cursors, capture events), so that a dark window has no white plot in it. The
// signals keep their colours in both.
#pragma once

#include "ui/common/theme.h"

#include <QColor>

class QCPAxisRect;
class QCPLegend;
class QCustomPlot;

namespace tvr {

struct PlotColours {
    QColor background;
    QColor text;      // tick labels, axis titles, legend
    QColor axis;      // axis lines and ticks
    QColor grid;      // main grid lines
    QColor sub_grid;  // grid lines between the ticks
    QColor zero_line; // the value 0
    QColor cursor;
    QColor event; // capture start and stop
    QColor loss;  // frames lost
};

const PlotColours& plot_colours(Theme theme);

// The colours onto the plot's background, onto every axis of a lane, and onto a legend.
void paint_plot(QCustomPlot& plot, const PlotColours& colours);
void paint_lane(QCPAxisRect& lane, const PlotColours& colours);
void paint_legend(QCPLegend& legend, const PlotColours& colours);

} // namespace tvr
