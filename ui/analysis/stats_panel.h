// The analysis panel under the plot: statistics of every plotted signal and of its message over the
// whole trace, the shown time range or between the two cursors. Times of extremes and gaps can be
// clicked (the plot's cursor goes there); the tables are copied as text and exported as CSV.
#pragma once

#include "analysis/bus_load.h"
#include "core/frame_source.h"
#include "engine/plot_feed.h"
#include "engine/plot_range.h"
#include "ui/analysis/series_stats.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace tvr {

class StatsPanel : public QWidget {
    Q_OBJECT
public:
    enum class Span { whole, visible, cursors };

    // What the panel reads: the plotted signals, the frames (for the messages), the plot's shown range
    // and its cursors.
    struct Inputs {
        const PlotFeed* feed = nullptr;
        const FrameSource* frames = nullptr;
        PlotRange visible;
        std::optional<double> cursor, second_cursor;
    };
    using Provider = std::function<Inputs()>;

    explicit StatsPanel(Provider provider, QWidget* parent = nullptr);

    // Reads the inputs again and fills the tables.
    void refresh();
    void set_span(Span span);
    Span span() const;
    void set_threshold(double threshold);

    // The bus load line ("Bus load CAN0 12.5 %, 250 frames/s ...") shown above the tables.
    void set_bus_load(const QString& text);
    // The per-bus summary: frames, error frames, load, peak load, rates and the bit rates used (which
    // can be edited there).
    void set_buses(const BusLoadMeter& meter);

    // The tables as tab-separated text (Copy) and as CSV (Export).
    QString table_text() const;
    std::string csv() const;

    QTableWidget* signal_table() const { return signals_; }
    QTableWidget* message_table() const { return messages_; }
    QTableWidget* bus_table() const { return buses_; }
    QTableWidget* gap_table() const { return gaps_; }
    QLabel* bus_load_label() const { return load_; }

    // The save-file chooser for Export; QFileDialog unless set.
    using SaveChooser = std::function<QString(const QString& caption, const QString& filters)>;
    void set_save_chooser(SaveChooser chooser) { choose_ = std::move(chooser); }

signals:
    // A time in the tables was clicked (an extreme, a first or last value, a gap): in signal row
    // `signal`'s table, or of message row `message`.
    void time_chosen(double time);
    // The bit rates of a bus were typed into the bus table ("500k", "500k/2M").
    void bit_rate_edited(unsigned lane, const QString& text);
    // "Plot bus load": lanes of each bus's load over time.
    void plot_load_requested();

private:
    TimeRange range(const Inputs& in) const;
    void cell_clicked(QTableWidget* table, int row, int column);
    void export_csv();

    Provider provider_;
    SaveChooser choose_;
    QComboBox* span_ = nullptr;
    QDoubleSpinBox* threshold_ = nullptr;
    QDoubleSpinBox* gap_periods_ = nullptr;
    QLabel* load_ = nullptr;
    QLabel* range_label_ = nullptr;
    QTableWidget* signals_ = nullptr;
    QTableWidget* messages_ = nullptr;
    QTableWidget* buses_ = nullptr;
    QTableWidget* gaps_ = nullptr;
    bool filling_buses_ = false;
    std::vector<SignalSummary> signal_rows_;
    std::vector<MessageRow> message_rows_;
    std::string signal_csv_, message_csv_, bus_csv_;
};

// The bus load line of the status: each bus that carries frames with its share, frames and error
// frames per second ("CAN0 12.5 % 250/s, CAN1 3.1 % 62/s 2 errors/s"); empty when there are none.
// `now`: of the newest whole second (a running capture), else over everything counted.
QString bus_load_text(const BusLoadMeter& meter, bool now = false);

} // namespace tvr
