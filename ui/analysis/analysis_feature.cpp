/*
 * Keeps the bus load and the statistics of the plotted trace current, and opens comparisons with
 * another trace. Frames come in through the store's subscription and are added to meter_, which
 * supplies the status line, the panel and, once requested, the load lanes in the plot. after_tick
 * drives the periodic work: it extends the lanes during a capture, then update decides whether the
 * figures are due. A change of rates replaces the meter and counts the whole store again.
 */
#include "ui/analysis/analysis_feature.h"

#include "engine/capture_state.h"
#include "engine/frame_view.h"
#include "ui/analysis/compare_dialog.h"
#include "ui/analysis/stats_panel.h"
#include "ui/common/dialogs.h"
#include "ui/files/files_feature.h"
#include "ui/plot/plot_feature.h"
#include "ui/plot/plot_panel.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

// The panel's figures of a live capture are counted again at most this often; the status line's
// bus load likewise.
constexpr std::chrono::milliseconds refresh_period{1000};

// Load lanes are found again in the feed by external() and this start of their name, so the name
// given in extend_load_lanes has to begin with it.
constexpr const char* load_lane_prefix = "Bus load ";

} // namespace

AnalysisFeature::AnalysisFeature(WindowHost& host)
    : host_(host), frames_(host.frames().store(), host.frames().tick_hz())
{
    plot_ = host.feature<PlotFeature>();
    if (!plot_)
        throw std::logic_error("The analysis panel needs the plot");
    // The panel fetches its inputs through this callback, so it gets the range and cursors of that
    // moment. The pointers lead into the plot and into this feature, and both must outlive the
    // panel.
    panel_ = new StatsPanel([this] {
        StatsPanel::Inputs in;
        PlotView& view = plot_->panel().view();
        in.feed = &plot_->panel().feed();
        in.frames = &frames_;
        in.visible = view.time_range();
        in.cursor = view.cursor();
        in.second_cursor = view.second_cursor();
        return in;
    });
    panel_->hide();
    plot_->panel().add_below(panel_);
    button_ = new QToolButton;
    button_->setObjectName(QStringLiteral("plot_statistics"));
    button_->setText(tr("Statistics"));
    button_->setCheckable(true);
    button_->setToolTip(tr("Statistics of the plotted signals, their messages and the buses"));
    plot_->panel().add_tool(button_);
    connect(button_, &QToolButton::toggled, this, [this](bool on) { show_statistics(on); });

    load_line_ = new QLabel;
    load_line_->setObjectName(QStringLiteral("bus_load_line"));
    load_line_->setContentsMargins(6, 0, 6, 0);
    load_line_->hide();
    host.place(Place::bar, load_line_);

    connect(panel_, &StatsPanel::time_chosen, this, [this](double time) { go_to(time); });
    connect(panel_, &StatsPanel::bit_rate_edited, this, [this](unsigned lane, const QString& text) {
        host_.guarded([&] { set_bit_rate(lane, text.toStdString()); });
    });
    connect(panel_, &StatsPanel::plot_load_requested, this, [this] { plot_bus_load(); });
    // true passes over the refresh period, so the figures follow the cursor without delay.
    connect(&plot_->panel().view(), &PlotView::cursor_moved, this, [this] { update(true); });
    connect(&plot_->panel(), &PlotPanel::signals_changed, this, [this] { update(true); });

    QAction* compare = host.add_action(MenuId::file, "compare_with", tr("Compare with..."));
    connect(compare, &QAction::triggered, this, [this] {
        host_.guarded([this] {
            const FilesFeature* files = host_.feature<FilesFeature>();
            const std::filesystem::path other =
                host_.dialogs().choose_trace(&host_.widget(), files ? files->start_folder() : QString());
            // An empty path means that no file was chosen.
            if (!other.empty())
                compare_with(other);
        });
    });
    QAction* stats = host.add_action(MenuId::view, "view_statistics", tr("Statistics"));
    connect(stats, &QAction::triggered, this, [this] {
        // The plot is shown first: the panel sits inside it, and update refreshes the panel only
        // if isVisible() holds, which in Qt requires its parents to be shown as well.
        plot_->show_plot(true);
        button_->setChecked(true);
    });

    host.frames().store().subscribe(*this);
    // Counts what the store already holds, so a feature made after a trace was loaded starts with
    // its full load.
    recount();
}

AnalysisFeature::~AnalysisFeature()
{
    // The dialog was given frames_ and a callback that uses plot_, so it ends while both still
    // exist.
    compare_.reset();
    host_.frames().store().unsubscribe(*this);
    // The panel reads this feature: it goes with it, not later with the plot. The plot outlives the
    // features made after it.
    delete panel_;
    delete button_;
    delete load_line_;
}

void AnalysisFeature::show_statistics(bool shown)
{
    // A call from elsewhere takes the button along. setChecked comes back here through toggled,
    // now with equal states, so it goes no deeper.
    if (button_->isChecked() != shown)
        button_->setChecked(shown);
    panel_->setVisible(shown);
    // Only after setVisible, because update passes over a hidden panel.
    if (shown)
        update(true);
}

// Also called by recount for the whole store. The meter adds whatever it is given, so a frame
// passed twice would count twice.
void AnalysisFeature::frames_appended(const FrameStore& store, std::size_t first, std::size_t count)
{
    const std::uint32_t hz = host_.frames().tick_hz();
    frames_.set_tick_hz(hz);
    for (std::size_t i = first; i < first + count; ++i)
        meter_.add(store[i], tick_seconds(store[i].time, hz));
}

void AnalysisFeature::frames_cleared(const FrameStore&)
{
    meter_.clear();
    // The lanes start again with the next capture.
    load_bins_ = {};
    PlotFeed& feed = plot_->panel().feed();
    // Lanes are emptied, not removed, and load_lane_made_ stays set: the next capture fills the
    // same lanes, and one the user took out stays out.
    for (std::size_t i = 0; load_plotted_ && i < feed.size(); ++i)
        if (feed.external(i) && feed.signal(i).name.rfind(load_lane_prefix, 0) == 0)
            feed.external_series(i) = PlotSeries(1000);
}

void AnalysisFeature::recount()
{
    // Keeps the rates and drops the counts; on the old meter, frames_appended would add the stored
    // frames a second time.
    meter_ = BusLoadMeter(meter_.rates());
    const FrameStore& store = host_.frames().store();
    frames_appended(store, 0, store.size());
}

void AnalysisFeature::set_bit_rate(unsigned lane, const std::string& text)
{
    // Changed on a copy: if the text does not read, set_bus_rate throws before meter_ is touched,
    // and the old rates and counts stay in force.
    BusRates rates = meter_.rates();
    set_bus_rate(rates, bus_lane_name(lane) + "=" + text);
    meter_ = BusLoadMeter(rates);
    recount();
    update(true);
}

void AnalysisFeature::after_tick()
{
    if (load_plotted_ && host_.capture_state().active())
        extend_load_lanes(false);
    update(false);
}

void AnalysisFeature::update(bool now)
{
    const auto at = std::chrono::steady_clock::now();
    const PlotView& view = plot_->panel().view();
    const PlotRange range = view.time_range();
    const bool moved = range.from != last_from_ || range.to != last_to_ || view.cursor() != last_cursor_ ||
                       view.second_cursor() != last_second_;
    const bool grown = host_.frames().store().size() != last_size_;
    // Without `now`, a moved range or cursor refreshes at once unless the panel covers the whole
    // trace, while growth waits for refresh_period. Frames arriving 300 ms after an update are
    // shown by the first tick from 1000 ms on; they are not forgotten, because last_size_ is
    // stored only when an update goes through.
    if (!now && !(moved && panel_->span() != StatsPanel::Span::whole) &&
        !(grown && at - last_update_ >= refresh_period))
        return;
    last_update_ = at;
    last_size_ = host_.frames().store().size();
    last_from_ = range.from;
    last_to_ = range.to;
    last_cursor_ = view.cursor();
    last_second_ = view.second_cursor();
    const QString line = bus_load_text(meter_, host_.capture_state().active());
    load_line_->setText(line);
    load_line_->setVisible(!line.isEmpty());
    if (panel_->isVisible()) {
        panel_->set_bus_load({});
        panel_->refresh();
        panel_->set_buses(meter_);
    }
}

void AnalysisFeature::go_to(double time)
{
    PlotView& view = plot_->panel().view();
    const PlotRange range = view.time_range();
    // A time outside the view is centred at the same width: with 10 to 20 shown, 42 gives 37 to
    // 47. A time inside leaves the range alone.
    if (time < range.from || time > range.to)
        view.set_time_range({time - range.width() / 2, time + range.width() / 2});
    // As a click on the plot: the cursor goes there and the list selects the frame.
    view.set_cursor(time);
    emit view.point_picked(0, time);
}

void AnalysisFeature::plot_bus_load()
{
    PlotPanel& plot = plot_->panel();
    // Backwards, since a removal shifts the later signals down by one; the form of the loop also
    // copes with an empty feed.
    for (std::size_t i = plot.feed().size(); i-- > 0;)
        if (plot.feed().external(i) && plot.feed().signal(i).name.rfind(load_lane_prefix, 0) == 0)
            plot.remove_signal(i);
    load_plotted_ = true;
    load_bins_ = {};
    // Forgetting which lanes were made brings back those the user removed.
    load_lane_made_ = {};
    // With no capture active the newest bin no longer fills, so it is taken too.
    extend_load_lanes(!host_.capture_state().active());
    plot_->show_plot(true);
}

// Appends to each lane the bins it has not taken yet; load_bins_ holds the index of the next one.
// `all` includes the newest bin.
void AnalysisFeature::extend_load_lanes(bool all)
{
    PlotPanel& plot = plot_->panel();
    bool grown = false;
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        if (!meter_.seen(lane))
            continue;
        const auto& bins = meter_.bins(lane);
        // While the capture runs the newest bin is still filling.
        const std::size_t end = all ? bins.size() : bins.size() - 1;
        // A lane not made yet goes on even without a finished bin, so it appears empty and fills
        // later.
        if (end <= load_bins_[lane] && load_lane_made_[lane])
            continue;
        const std::string name = load_lane_prefix + bus_lane_name(lane);
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < plot.feed().size() && !index; ++i)
            if (plot.feed().external(i) && plot.feed().signal(i).name == name)
                index = i;
        if (!index && load_lane_made_[lane])
            continue; // removed by the user
        // Each second's share as a point at the second's start, in milliseconds as ticks; the first and
        // last second count only the part of them the trace covers, and are left out when that is
        // under half (a few frames in a sliver of time say little about the load).
        std::vector<std::pair<std::uint64_t, double>> points;
        const BusLoadSummary total = meter_.summary(lane);
        const double width = meter_.bin_seconds();
        // With one-second bins and a trace starting at 0.4 s, bin 0 covers 0.6 s; 0.15 s busy
        // gives 0.15 / 0.6 * 100 = 25 % at tick 0. Starting at 0.7 s it would cover 0.3 s and be
        // left out.
        for (std::size_t b = load_bins_[lane]; b < end; ++b) {
            const double start = static_cast<double>(b) * width;
            const double covered = std::min(start + width, total.last) - std::max(start, total.first);
            if (covered >= width / 2)
                points.emplace_back(static_cast<std::uint64_t>(start * 1000),
                                    meter_.busy(lane, bins[b]) / std::min(covered, width) * 100);
        }
        // This also passes the bins left out above, so they are not tried again.
        load_bins_[lane] = std::max(load_bins_[lane], end);
        PlotSeries fresh(1000);
        // A new lane collects its points in `fresh`, which has to be filled before add_points
        // moves it away.
        PlotSeries& series = index ? plot.feed().external_series(*index) : fresh;
        for (const auto& [tick, value] : points)
            series.append(tick, value);
        if (!index) {
            load_lane_made_[lane] = true;
            PlotSignal s;
            s.name = name;
            s.unit = "%";
            plot.add_points(std::move(s), std::move(fresh));
        }
        // Counts only lanes that were in the plot already and got points; their series were
        // changed in place, so the view is told once after the loop.
        grown = grown || (index && !points.empty());
    }
    if (grown)
        plot.view().points_changed();
}

void AnalysisFeature::compare_with(const std::filesystem::path& other)
{
    const Decoder* decoder = nullptr;
    // Without the signal feature the decoder stays null, and the dialog is made without one.
    if (const SignalFeature* databases = host_.feature<SignalFeature>())
        decoder = &databases->decoder();
    // Replaces the dialog of an earlier comparison, which is destroyed here.
    compare_ = std::make_unique<CompareDialog>(frames_, decoder, &host_.widget());
    compare_->set_plot(&plot_->panel().feed(), [this](PlotSignal s, PlotSeries points) {
        plot_->panel().add_points(std::move(s), std::move(points));
        plot_->show_plot(true);
    });
    compare_->show();
    compare_->start(other);
}

void AnalysisFeature::restore_settings(QSettings& settings)
{
    // Begins with the defaults, so a lane without a stored text does not keep the rate it had
    // before the call.
    BusRates rates;
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        const QString text =
            settings.value("analysis/bit_rate/" + QString::fromStdString(bus_lane_name(lane))).toString();
        if (text.isEmpty())
            continue;
        try {
            set_bus_rate(rates, bus_lane_name(lane) + "=" + text.toStdString());
        } catch (const std::runtime_error&) {
            // A setting that no longer reads keeps the default.
        }
    }
    meter_ = BusLoadMeter(rates);
    // Frames may be in the store already; they are counted again at the restored rates.
    recount();
}

void AnalysisFeature::save_settings(QSettings& settings) const
{
    const BusRates defaults;
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        const BusRate& r = meter_.rates().lanes[lane];
        const QString key = "analysis/bit_rate/" + QString::fromStdString(bus_lane_name(lane));
        // The logger's buses always; a trace's further buses only when their rates were set.
        const BusRate& d = defaults.lanes[lane];
        if (lane >= device_can_lanes && lane < can_lanes && r.nominal == d.nominal && r.data == d.data) {
            // A key left from an earlier session would bring the old rate back in
            // restore_settings.
            settings.remove(key);
            continue;
        }
        // Written in the form restore_settings passes to set_bus_rate: a CAN lane as nominal/data,
        // such as 500000/2000000, and the lanes after can_lanes as the nominal rate alone.
        QString text = QString::number(r.nominal);
        if (lane < can_lanes)
            text += "/" + QString::number(r.data);
        settings.setValue(key, text);
    }
}

} // namespace tvr
