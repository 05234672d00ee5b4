/*
 * Fills the statistics tables from inputs it asks its provider for. refresh() fetches them, turns
 * the chosen span into a time range, computes the signal and message rows and rebuilds those
 * tables together with their CSV text; the controls call it on every change. set_buses() fills the
 * bus table separately from a load meter. Clicked times, edited bit rates and the wish to plot the
 * load leave the panel as signals, so the panel itself changes nothing outside. Copy reads the
 * tables as shown, while the export joins the CSV texts kept from the last fill.
 */
#include "ui/analysis/stats_panel.h"

#include "analysis/analysis_csv.h"
#include "decode/signal_text.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tvr {

namespace {

QString number(double value)
{
    return QString::fromStdString(short_number(value));
}

// Seconds with six decimals, as the list shows times.
QString seconds(double value)
{
    return QString::number(value, 'f', 6);
}

// Cells that hold a time carry it, so that a click can go there.
constexpr int time_role = Qt::UserRole + 1;

// Makes a read-only cell. With a time it also gets the underline and the data that cell_clicked()
// looks for, and the text need not be that time: the first and last values link to when they
// occurred.
QTableWidgetItem* item(const QString& text, std::optional<double> time = std::nullopt)
{
    auto* i = new QTableWidgetItem(text);
    i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (time) {
        i->setData(time_role, *time);
        i->setToolTip(QObject::tr("Click to put the cursor there"));
        QFont f = i->font();
        f.setUnderline(true);
        i->setFont(f);
    }
    return i;
}

// Editing is off by default; the bus table turns it on again for itself.
QTableWidget* table(const QStringList& headers, QWidget* parent)
{
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return t;
}

// Tab-separated lines with the headers first, ready to paste into a spreadsheet. Cells that were
// never set become empty fields, so the columns stay aligned.
QString text_of(const QTableWidget* t)
{
    QString out;
    for (int c = 0; c < t->columnCount(); ++c)
        out += (c ? "\t" : "") + t->horizontalHeaderItem(c)->text();
    out += '\n';
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c)
            out += (c ? "\t" : "") + (t->item(r, c) ? t->item(r, c)->text() : QString());
        out += '\n';
    }
    return out;
}

} // namespace

// The provider is called anew on each refresh(), so what it refers to must stay valid as long as
// the panel can refresh. The tables stay empty until the first refresh() or set_buses().
StatsPanel::StatsPanel(Provider provider, QWidget* parent) : QWidget(parent), provider_(std::move(provider))
{
    setObjectName(QStringLiteral("stats_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(tr("Statistics of"), this));
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("stats_span"));
    // The order must match the values of Span, since set_span() and span() convert between the two
    // with a plain cast.
    span_->addItems({tr("Whole trace"), tr("Shown range"), tr("Between cursors")});
    tools->addWidget(span_);
    tools->addWidget(new QLabel(tr("Threshold"), this));
    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName(QStringLiteral("stats_threshold"));
    threshold_->setRange(-1e12, 1e12);
    threshold_->setDecimals(6);
    tools->addWidget(threshold_);
    tools->addWidget(new QLabel(tr("Gaps over"), this));
    gap_periods_ = new QDoubleSpinBox(this);
    gap_periods_->setObjectName(QStringLiteral("stats_gap_periods"));
    gap_periods_->setRange(1, 1e6);
    gap_periods_->setValue(3);
    gap_periods_->setSuffix(tr(" periods"));
    tools->addWidget(gap_periods_);
    range_label_ = new QLabel(this);
    tools->addWidget(range_label_);
    tools->addStretch();
    auto* copy = new QPushButton(tr("Copy"), this);
    copy->setObjectName(QStringLiteral("stats_copy"));
    auto* save = new QPushButton(tr("Export CSV..."), this);
    save->setObjectName(QStringLiteral("stats_export"));
    auto* lanes = new QPushButton(tr("Plot bus load"), this);
    lanes->setObjectName(QStringLiteral("stats_plot_load"));
    tools->addWidget(lanes);
    tools->addWidget(copy);
    tools->addWidget(save);
    connect(lanes, &QPushButton::clicked, this, [this] { emit plot_load_requested(); });
    layout->addLayout(tools);
    load_ = new QLabel(this);
    load_->setObjectName(QStringLiteral("bus_load"));
    load_->hide();
    layout->addWidget(load_);

    auto* split = new QSplitter(Qt::Vertical, this);
    signals_ = table({tr("Signal"), tr("Count"), tr("Minimum"), tr("at (s)"), tr("Maximum"), tr("at (s)"),
                      tr("Mean"), tr("RMS"), tr("Std. dev."), tr("Integral (s)"), tr("First"), tr("Last"),
                      tr("Above (s)"), tr("Below (s)")},
                     split);
    signals_->setObjectName(QStringLiteral("stats_signals"));
    messages_ = table({tr("Message"), tr("Count"), tr("Rate (1/s)"), tr("Period min (ms)"), tr("mean (ms)"),
                       tr("max (ms)"), tr("Jitter (ms)"), tr("Gaps"), tr("Gaps at (s)")},
                      split);
    messages_->setObjectName(QStringLiteral("stats_messages"));
    gaps_ = table({tr("Gap of"), tr("after the frame at (s)"), tr("length (ms)")}, split);
    gaps_->setObjectName(QStringLiteral("stats_gaps"));
    buses_ = table({tr("Bus"), tr("Frames"), tr("Error frames"), tr("Load (%)"), tr("Peak (%)"),
                    tr("Frames/s"), tr("Error frames/s"), tr("Bit rate (edit)")},
                   split);
    buses_->setObjectName(QStringLiteral("stats_buses"));
    // Needed because table() switched editing off. Cells made by item() lack the editable flag, so
    // only the bit rate column accepts an edit.
    buses_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    split->addWidget(signals_);
    split->addWidget(messages_);
    split->addWidget(gaps_);
    split->addWidget(buses_);
    layout->addWidget(split, 1);

    // Connected once all tables exist and the starting values are set, because refresh() uses
    // those tables.
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(threshold_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(gap_periods_, &QDoubleSpinBox::valueChanged, this, [this] { refresh(); });
    connect(signals_, &QTableWidget::cellClicked, this,
            [this](int r, int c) { cell_clicked(signals_, r, c); });
    connect(messages_, &QTableWidget::cellClicked, this,
            [this](int r, int c) { cell_clicked(messages_, r, c); });
    connect(gaps_, &QTableWidget::cellClicked, this, [this](int r, int c) { cell_clicked(gaps_, r, c); });
    connect(buses_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* changed) {
        // itemChanged also fires while set_buses() puts its cells in; without the flag every fill
        // would be reported as an edit by the user.
        if (filling_buses_ || changed->column() != 7)
            return;
        // The lane comes from the cell's data, as rows are given only to buses seen and so do not
        // match lane numbers. The text goes out as typed, unchecked.
        emit bit_rate_edited(changed->data(Qt::UserRole).toUInt(), changed->text());
    });
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(table_text()); });
    connect(save, &QPushButton::clicked, this, [this] { export_csv(); });
}

// Refreshes through the box's change signal, so setting the span that is already chosen recomputes
// nothing.
void StatsPanel::set_span(Span span)
{
    span_->setCurrentIndex(static_cast<int>(span));
}

StatsPanel::Span StatsPanel::span() const
{
    return static_cast<Span>(span_->currentIndex());
}

void StatsPanel::set_threshold(double threshold)
{
    threshold_->setValue(threshold);
}

// An empty text hides the line, so that it takes no space in the layout.
void StatsPanel::set_bus_load(const QString& text)
{
    load_->setText(text);
    load_->setVisible(!text.isEmpty());
}

// A default range stands for the whole trace. It is also the answer in cursor mode while a cursor
// is missing, which refresh() mentions in the label.
TimeRange StatsPanel::range(const Inputs& in) const
{
    switch (span()) {
    case Span::whole:
        return {};
    case Span::visible:
        return {in.visible.from, in.visible.to};
    case Span::cursors:
        if (in.cursor && in.second_cursor)
            return {std::min(*in.cursor, *in.second_cursor), std::max(*in.cursor, *in.second_cursor)};
        return {};
    }
    return {};
}

// Rebuilds the signal, message and gap tables from scratch; the bus table is left to set_buses().
// Signals are computed from their plotted points, messages by going through the frames again, so
// the cost grows with both.
void StatsPanel::refresh()
{
    const Inputs in = provider_ ? provider_() : Inputs{};
    signals_->setRowCount(0);
    messages_->setRowCount(0);
    gaps_->setRowCount(0);
    signal_rows_.clear();
    message_rows_.clear();
    // Without a feed the tables just stay empty.
    if (!in.feed)
        return;
    const TimeRange r = range(in);
    if (span() == Span::cursors && !(in.cursor && in.second_cursor))
        range_label_->setText(tr("(set both cursors: click, then Ctrl+click; whole trace meanwhile)"));
    else if (std::isfinite(r.from))
        range_label_->setText(tr("%1 s to %2 s").arg(seconds(r.from), seconds(r.to)));
    else
        range_label_->clear();

    const double threshold = threshold_->value();
    for (std::size_t i = 0; i < in.feed->size(); ++i) {
        const SignalSummary s = series_stats(in.feed->series(i), r, threshold);
        // Stored even for a signal without points, because signal_rows_csv() pairs rows and
        // signals by index.
        signal_rows_.push_back(s);
        const int row = signals_->rowCount();
        signals_->insertRow(row);
        QString name = QString::fromStdString(shown_name(in.feed->signal(i)));
        if (!in.feed->signal(i).unit.empty())
            name += " (" + QString::fromStdString(in.feed->signal(i).unit) + ")";
        signals_->setItem(row, 0, item(name));
        signals_->setItem(row, 1, item(QString::number(s.count)));
        // Without points in the range there are no figures to show, so the row keeps just its name
        // and a count of 0.
        if (s.count == 0)
            continue;
        signals_->setItem(row, 2, item(number(s.minimum)));
        signals_->setItem(row, 3, item(seconds(s.minimum_time), s.minimum_time));
        signals_->setItem(row, 4, item(number(s.maximum)));
        signals_->setItem(row, 5, item(seconds(s.maximum_time), s.maximum_time));
        signals_->setItem(row, 6, item(number(s.mean)));
        signals_->setItem(row, 7, item(number(s.rms)));
        signals_->setItem(row, 8, item(number(s.stddev)));
        signals_->setItem(row, 9, item(number(s.integral)));
        // The first and last values have no time column of their own; the time is reached by
        // clicking the value.
        signals_->setItem(row, 10, item(number(s.first), s.first_time));
        signals_->setItem(row, 11, item(number(s.last), s.last_time));
        signals_->setItem(row, 12, item(number(s.above)));
        signals_->setItem(row, 13, item(number(s.below)));
    }
    signal_csv_ = signal_rows_csv(*in.feed, signal_rows_);
    // Without a frame source the message rows stay empty, and the CSV has just the header for
    // them.
    if (in.frames)
        message_rows_ = message_rows(*in.feed, *in.frames, r, gap_periods_->value());
    for (const MessageRow& m : message_rows_) {
        const MessageTiming& t = m.timing;
        const int row = messages_->rowCount();
        messages_->insertRow(row);
        messages_->setItem(row, 0, item(QString::fromStdString(m.name)));
        messages_->setItem(row, 1, item(QString::number(t.count)));
        // A period needs two frames, so with fewer the row ends after the count.
        if (t.count < 2)
            continue;
        messages_->setItem(row, 2, item(number(t.rate)));
        // The timing is in seconds and the columns in milliseconds: 0.01 s shows as 10.
        messages_->setItem(row, 3, item(number(t.period_min * 1e3)));
        messages_->setItem(row, 4, item(number(t.period_mean * 1e3)));
        messages_->setItem(row, 5, item(number(t.period_max * 1e3)));
        messages_->setItem(row, 6, item(number(t.jitter * 1e3)));
        messages_->setItem(row, 7, item(QString::number(t.gap_count)));
        // The first gap is the cell's link; the tooltip lists them all (as many as were kept).
        QStringList gaps;
        for (const Gap& g : t.gaps)
            gaps << tr("%1 s (%2 ms)").arg(seconds(g.time), number(g.length * 1e3));
        // All kept gaps are joined into one cell, which can link to a single time; without gaps it
        // gets neither text nor link.
        QTableWidgetItem* cell =
            item(gaps.isEmpty() ? QString() : gaps.join(QStringLiteral(", ")),
                 t.gaps.empty() ? std::nullopt : std::optional<double>(t.gaps.front().time));
        messages_->setItem(row, 8, cell);
        // Every gap kept has a row of its own below, its time a link.
        for (const Gap& g : t.gaps) {
            const int at = gaps_->rowCount();
            gaps_->insertRow(at);
            gaps_->setItem(at, 0, item(QString::fromStdString(m.name)));
            gaps_->setItem(at, 1, item(seconds(g.time), g.time));
            gaps_->setItem(at, 2, item(number(g.length * 1e3)));
        }
    }
    message_csv_ = message_rows_csv(message_rows_);
}

// Shared by the signal, message and gap tables. A cell may be missing where a row was left short,
// and one without a time is ignored.
void StatsPanel::cell_clicked(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* i = table->item(row, column);
    if (i && i->data(time_role).isValid())
        emit time_chosen(i->data(time_role).toDouble());
}

// Rebuilds the bus table and its CSV text. It has to be called again for new figures, as refresh()
// does not touch this table.
void StatsPanel::set_buses(const BusLoadMeter& meter)
{
    // Stays set until the last cell is in place, so the itemChanged handler ignores the fill.
    filling_buses_ = true;
    buses_->setRowCount(0);
    bus_csv_ = "bus,frames,error_frames,load,peak_load,frames_per_second,error_frames_per_second,bit_rate,"
               "data_bit_rate\n";
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        if (!meter.seen(lane))
            continue;
        const BusLoadSummary s = meter.summary(lane);
        const BusRate& rate = meter.rates().lanes[lane];
        const int row = buses_->rowCount();
        buses_->insertRow(row);
        buses_->setItem(row, 0, item(QString::fromStdString(bus_lane_name(lane))));
        buses_->setItem(row, 1, item(QString::number(s.frames)));
        buses_->setItem(row, 2, item(QString::number(s.error_frames)));
        // Loads are fractions: 0.254 shows as 25.40.
        buses_->setItem(row, 3, item(QString::number(s.load * 100, 'f', 2)));
        buses_->setItem(row, 4, item(QString::number(s.peak * 100, 'f', 2)));
        buses_->setItem(row, 5, item(QString::number(s.frames_per_second, 'f', 1)));
        buses_->setItem(row, 6, item(QString::number(s.errors_per_second, 'f', 1)));
        // Written in the form the user types it back: 500000 and 2000000 bit/s give "500k/2M".
        // Lanes from `can_lanes` on have no data rate and show just the first part.
        QString text = QString::fromStdString(short_number(rate.nominal / 1e3)) + QStringLiteral("k");
        if (lane < can_lanes)
            text += "/" + QString::fromStdString(short_number(rate.data / 1e6)) + QStringLiteral("M");
        // A plain item instead of item(), since it must keep the editable flag it has by default.
        // It carries its lane for the edit handler.
        auto* edit = new QTableWidgetItem(text);
        edit->setData(Qt::UserRole, lane);
        edit->setToolTip(tr("Double-click to set the bus's bit rate (500k) and CAN FD data rate (500k/2M)"));
        buses_->setItem(row, 7, edit);
    }
    std::string csv;
    append_load_csv(csv, meter);
    bus_csv_ += csv;
    filling_buses_ = false;
}

QString StatsPanel::table_text() const
{
    return text_of(signals_) + '\n' + text_of(messages_) + '\n' + text_of(gaps_) + '\n' + text_of(buses_);
}

// Each part ends its own last line, so the added line break leaves a blank line between the
// tables. The gap table has no part here, as the message table already lists the gap times.
std::string StatsPanel::csv() const
{
    return signal_csv_ + '\n' + message_csv_ + '\n' + bus_csv_;
}

void StatsPanel::export_csv()
{
    const QString caption = tr("Export statistics");
    const QString filters = tr("CSV (*.csv)");
    const QString path =
        choose_ ? choose_(caption, filters) : QFileDialog::getSaveFileName(this, caption, {}, filters);
    if (path.isEmpty())
        return;
    QFile file(path);
    const std::string text = csv();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

// Puts the seen buses on one line, with either the meter's recent figures or those of the whole
// count. A load of 0.314 at 2100 frames a second reads "31.4 % 2100/s", and an error rate follows
// only when error frames were counted. Before any bus is seen the text is empty, which
// set_bus_load() takes as the sign to hide its line.
QString bus_load_text(const BusLoadMeter& meter, bool now)
{
    QStringList parts;
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        if (!meter.seen(lane))
            continue;
        const BusLoadSummary s = now ? meter.recent(lane) : meter.summary(lane);
        QString part = QString::fromStdString(bus_lane_name(lane)) + " " +
                       QString::number(s.load * 100, 'f', 1) + " % " +
                       QString::number(s.frames_per_second, 'f', 0) + "/s";
        if (s.error_frames > 0)
            part += " " + QString::number(s.errors_per_second, 'f', 1) + QObject::tr(" errors/s");
        parts << part;
    }
    if (parts.isEmpty())
        return {};
    return (now ? QObject::tr("Bus load now: ") : QObject::tr("Bus load: ")) +
           parts.join(QStringLiteral(", "));
}

} // namespace tvr
