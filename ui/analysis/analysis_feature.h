// Analysis in the window: the statistics panel under the plot (signals, their messages and the
// buses), the bus load line, the bus load lanes of the plot, and File > Compare with... It reads the
// retained frames as a frame source and keeps the bus load up to date as frames arrive.
#pragma once

#include "analysis/bus_load.h"
#include "engine/frame_store.h"
#include "engine/store_frames.h"
#include "ui/shell/window_feature.h"

#include <QObject>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace tvr {

class CompareDialog;
class PlotFeature;
class StatsPanel;
class WindowHost;

class AnalysisFeature : public QObject, public FrameStoreReader, public WindowFeature {
    Q_OBJECT
public:
    explicit AnalysisFeature(WindowHost& host);
    ~AnalysisFeature() override;

    StatsPanel& panel() { return *panel_; }
    QLabel& bus_load_line() { return *load_line_; }
    const BusLoadMeter& bus_load() const { return meter_; }
    CompareDialog* compare_dialog() { return compare_.get(); }

    void show_statistics(bool shown);
    // Compares the window's trace with another trace file (File > Compare with...).
    void compare_with(const std::filesystem::path& other);
    // Replaces the plot's bus load lanes with the load of each bus, in percent, a point a second.
    // During a capture the lanes then follow it, a point for each second as it completes.
    void plot_bus_load();
    // Sets a bus's bit rates ("500k", "500k/2M"); the load is counted again.
    void set_bit_rate(unsigned lane, const std::string& text);

    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore&, std::size_t) override {}
    void frames_cleared(const FrameStore& store) override;

    void after_tick() override;
    void repainted() override { update(true); }
    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

private:
    void update(bool now);
    void recount();
    void go_to(double time);
    // Adds the bins of each bus from `load_bins_` on, up to its newest whole one (all when the
    // capture is not running); a bus seen for the first time gets its lane.
    void extend_load_lanes(bool all);

    WindowHost& host_;
    PlotFeature* plot_ = nullptr;
    StatsPanel* panel_ = nullptr;
    QToolButton* button_ = nullptr;
    QLabel* load_line_ = nullptr;
    BusLoadMeter meter_;
    StoreFrames frames_;
    std::unique_ptr<CompareDialog> compare_;
    std::chrono::steady_clock::time_point last_update_{};
    bool load_plotted_ = false;
    std::array<std::size_t, bus_lanes> load_bins_{}; // bins of each bus already in its lane
    std::array<bool, bus_lanes> load_lane_made_{};   // a lane the user removed is not made again
    std::size_t last_size_ = 0;
    std::optional<double> last_cursor_, last_second_;
    double last_from_ = 0, last_to_ = 0;
};

} // namespace tvr
