// Ticks that stay readable in small lanes: time labels with the digits their step needs, as many
// ticks as the lane has room for, and value texts thinned out where they would pile up.
#pragma once

#include <QString>
#include <qcustomplot.h>
#include <utility>
#include <vector>

namespace tvr {

// Decimals that tell ticks `step` apart: 0.0005 needs 4, 0.25 needs 2, 5 needs none (at most 9).
int tick_decimals(double step);

// The time axis: every label with the decimals of the tick step, so that neighbours never read
// alike ("493.966" three times).
class TimeTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar format, int precision) override;

private:
    double step_ = 1;
};

// Ticks for a lane `pixels` long whose labels are `label_pixels` long (with their gap).
int tick_count(int pixels, int label_pixels);

// Value texts of a signal for a lane with room for `room` labels: every n-th one, the first kept.
std::vector<std::pair<double, QString>> thinned(const std::vector<std::pair<double, QString>>& labels,
                                                int room);

} // namespace tvr
