// The plot panel under the frame list: the plot, its tool row (follow, fit, one lane or lanes, the
// signals, pictures and data out) and the cursor read-out. It owns the plotted signals; the window
// feeds it the frames and links it to the list.
#pragma once

#include "engine/plot_feed.h"
#include "ui/plot/plot_view.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;

namespace tvr {

class PlotPanel : public QWidget {
    Q_OBJECT
public:
    // `rebuild` reads every retained frame into the feed again (after a signal was added).
    explicit PlotPanel(std::function<void(PlotFeed&)> rebuild, QWidget* parent = nullptr);

    PlotFeed& feed() { return feed_; }
    PlotView& view() { return *view_; }

    // Adds a signal and reads its points from the retained frames.
    void add_signal(PlotSignal signal);
    void remove_signal(std::size_t index);
    // Adds a signal whose points come from elsewhere (another trace, a derived figure such as the bus
    // load), kept as they are when the capture's frames are read again (PlotFeed::add_points).
    void add_points(PlotSignal signal, PlotSeries series);
    // The retained frames changed as a whole (cleared, a trace opened): points are read again.
    void frames_replaced();

    // Adds a button of the window's own to the tool row.
    void add_tool(QToolButton* button);
    // Puts a panel of the window's own under the plot, sharing the plot's height by a splitter.
    void add_below(QWidget* widget);

    // The buttons, for tests and shortcuts.
    QToolButton* follow_button() const { return follow_; }
    QToolButton* overlay_button() const { return overlay_; }
    QLabel* cursor_label() const { return cursor_label_; }

    // Asks for a file and writes the picture (PNG or SVG by the chosen type) or the data (CSV).
    void export_picture();
    void export_data();

    // The save-file chooser: caption and filters in, the chosen path out (empty when cancelled).
    // QFileDialog unless the window or a test sets another.
    using SaveChooser = std::function<QString(const QString& caption, const QString& filters)>;
    void set_save_chooser(SaveChooser chooser) { choose_ = std::move(chooser); }

signals:
    // "Plot bytes...": the window opens the ad-hoc signal dialog.
    void add_bytes_requested();
    // Signals > Add signal...: the window offers the signals of its databases.
    void add_signal_requested();
    void signals_changed();

private:
    void update_signal_menu();

    std::function<void(PlotFeed&)> rebuild_;
    SaveChooser choose_;
    PlotFeed feed_;
    PlotView* view_ = nullptr;
    QToolButton* follow_ = nullptr;
    QToolButton* overlay_ = nullptr;
    QToolButton* signals_ = nullptr;
    QAction* add_signal_ = nullptr; // Signals > Add signal...
    QLabel* cursor_label_ = nullptr;
    QToolBar* tools_ = nullptr;
    QSplitter* below_ = nullptr;
};

} // namespace tvr
