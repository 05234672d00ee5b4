// The signal plot in the window: the panel beside the list (or in a window of its own), its View
// menu commands and the list's right-click menu, the plotted points fed from the capture, and the
// link between a picked point and the list's selection.
#pragma once

#include "core/frame.h"
#include "ui/plot/byte_signal_dialog.h"
#include "ui/plot/signal_chooser.h"
#include "ui/shell/window_feature.h"
#include "ui/shell/window_host.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QWidget;

namespace tvr {

class PlotLink;
class PlotPanel;
class WindowHost;
struct PlotSignal;

class PlotFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit PlotFeature(WindowHost& host);
    ~PlotFeature() override;

    PlotPanel& panel() { return *panel_; }
    void show_plot(bool shown);
    void set_detached(bool detached);
    bool detached() const { return window_ != nullptr; }
    // Where the docked plot stands: under the list (the default), to its right, or in a tab of its
    // own. View > Plot position; remembered.
    void set_position(Place position);
    Place position() const { return position_; }
    // Plots a signal (from a database, or typed in) and shows the panel.
    void plot_signal(PlotSignal signal);
    // "Plot bytes...": asks for a typed-in signal, starting from the selected row's message.
    void plot_bytes();
    // Plots signal `signal` (every signal when negative) of the database message of engine row `row`,
    // as carried on the row's bus, or with `every_bus` one line for each bus the message was seen on.
    void plot_message_signals(int row, int signal, bool every_bus = false);
    // Signals > Add signal...: offers the messages and signals of the loaded databases and plots the
    // chosen ones, each for the chosen bus (or one line for each bus its message was seen on).
    void add_signals();
    // The messages the chooser offers, from the loaded databases and the buses the capture saw.
    std::vector<ChooserMessage> chooser_messages() const;
    void plot_chosen(const std::vector<ChooserMessage>& messages, const ChosenSignals& chosen);
    using SignalAsker =
        std::function<std::optional<ChosenSignals>(const std::vector<ChooserMessage>& messages)>;
    void set_signal_asker(SignalAsker asker) { ask_signals_ = std::move(asker); }
    // Answers the "Plot bytes" dialog; the window shows it modally unless a test sets another.
    using ByteSignalAsker = std::function<std::optional<ByteSignal>(const ByteSignal& initial)>;
    void set_byte_signal_asker(ByteSignalAsker asker) { ask_byte_signal_ = std::move(asker); }

    void after_tick() override { sync(); }
    void repainted() override { sync(); }
    void list_model_changed() override;
    void theme_changed(Theme theme) override;
    void describe(FrameDetails& details) override;
    void closing() override { set_detached(false); }
    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

private:
    void build_actions();
    void point_picked(std::size_t signal, double time);
    // Into the panel: from the capture's frames, or summarised over an opened long trace.
    void add(PlotSignal signal);
    // The messages the capture or the opened long trace holds.
    std::vector<MessageKey> seen_messages() const;
    // New frames, marks and capture events reach the plot.
    void sync();
    void follow_selection();

    WindowHost& host_;
    PlotPanel* panel_ = nullptr;
    QWidget* window_ = nullptr; // holds the panel while it is detached
    bool sized_ = false;        // the list and the plot have had their first shares of the height
    std::unique_ptr<PlotLink> link_;
    ByteSignalAsker ask_byte_signal_;
    SignalAsker ask_signals_;
    QAction* action_ = nullptr; // View > Plot
    Place position_ = Place::beside_list;
    QAction* position_actions_[3] = {}; // View > Plot position: below, beside, in a tab
};

} // namespace tvr
