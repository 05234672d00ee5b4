/*
 * Works out how many ticks and labels fit a lane and how many decimals they need. TimeTicker notes
 * the step QCustomPlot chooses and formats the labels from it, so the step must be asked for
 * before the labels, as QCustomPlot does.
 */
#include "ui/plot/plot_ticks.h"

#include <algorithm>
#include <cmath>

namespace tvr {

int tick_decimals(double step)
{
    // Written as a negation so that NaN lands here too.
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    for (int decimals = 0; decimals < 9; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        // The tolerance absorbs binary rounding. For 0.25 the products are 0.25, 2.5 and 25, so
        // the answer is 2.
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return decimals;
    }
    return 9;
}

double TimeTicker::getTickStep(const QCPRange& range)
{
    step_ = QCPAxisTicker::getTickStep(range);
    return step_;
}

QString TimeTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    // Tiny negative values of a tick at zero would show as "-0".
    if (std::abs(tick) < step_ * 1e-9)
        tick = 0;
    return QString::number(tick, 'f', tick_decimals(step_));
}

int tick_count(int pixels, int label_pixels)
{
    return std::max(1, pixels / std::max(1, label_pixels));
}

std::vector<std::pair<double, QString>> thinned(const std::vector<std::pair<double, QString>>& labels,
                                                int room)
{
    // Division rounded up: 10 labels with room for 4 give 3, which keeps the labels 0, 3, 6 and 9.
    // Without room only the first is kept.
    const std::size_t every =
        room <= 0 ? labels.size()
                  : (labels.size() + static_cast<std::size_t>(room) - 1) / static_cast<std::size_t>(room);
    std::vector<std::pair<double, QString>> out;
    for (std::size_t i = 0; i < labels.size(); i += std::max<std::size_t>(1, every))
        out.push_back(labels[i]);
    return out;
}

} // namespace tvr
