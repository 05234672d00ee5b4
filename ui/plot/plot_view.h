// The plot of the chosen signals over time, drawn with QCustomPlot. Each signal is reduced to one
// first/last/minimum/maximum per pixel column before it reaches QCustomPlot, so a redraw costs the
// width of the plot, not the number of points, and no single-frame spike is ever dropped.
//
// Signals sit in lanes that share the time axis (each lane its own value axis and unit), or all in
// one lane. Mouse: the wheel zooms time about the pointer (with Ctrl the value axis), dragging pans,
// Shift+drag or a right-button drag zooms into the box, a double-click fits everything; a click sets
// the cursor and picks the nearest point, a Ctrl+click sets the second cursor.
#pragma once

#include "engine/plot_feed.h"
#include "engine/plot_range.h"
#include "ui/common/theme.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPItemRect;
class QScrollArea;
class QMouseEvent;
class QWheelEvent;

namespace tvr {

struct PlotMark {
    double time = 0;
    unsigned number = 0;
};

class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(const PlotFeed& feed, QWidget* parent = nullptr);
    ~PlotView() override;

    // The feed's signals changed (added, removed): lanes and graphs are made again.
    void signals_changed();
    // New points arrived: the view follows the newest time, or just redraws what it shows.
    void points_changed();

    // One lane per signal (false) or all signals in one lane (true).
    void set_overlay(bool overlay);
    bool overlay() const { return overlay_; }

    // The window's theme: the plot's background, axes, grid and its own lines in its colours.
    void set_theme(Theme theme);
    Theme theme() const { return theme_; }

    void set_marks(std::vector<PlotMark> marks);
    void set_events(std::vector<PlotEvent> events);
    const std::vector<PlotMark>& marks() const { return marks_; }
    const std::vector<PlotEvent>& events() const { return events_; }

    PlotRange time_range() const { return range_; }
    // Shows `range` and stops following.
    void set_time_range(PlotRange range);
    void fit_all();
    void set_following(bool follow);
    bool following() const { return following_; }

    // The cursors: a vertical line at a time, with each signal's value there.
    void set_cursor(std::optional<double> time);
    void set_second_cursor(std::optional<double> time);
    std::optional<double> cursor() const { return cursor_; }
    std::optional<double> second_cursor() const { return second_cursor_; }
    // "t = 1.234567 s   Speed = 12.5 km/h ..." and, with the second cursor, the differences.
    QString cursor_text() const;

    // Files: the picture as PNG or SVG, the shown time range as CSV (time and a column per signal).
    void save_png(const QString& path, int width = 0, int height = 0);
    void save_svg(const QString& path);
    void save_csv(const QString& path) const;

    QCustomPlot& plot() { return *plot_; }
    // The plot's pixel column of a time, and the time of a pixel column (widget coordinates).
    double pixel_of(double time) const;
    double time_of(double pixel) const;
    // Value pixel of `value` in the lane of signal `index`.
    double value_pixel(std::size_t index, double value) const;

    // Colour of signal `index`, and of the mark lines (one no signal has).
    static QColor colour(std::size_t index);
    static QColor mark_colour();
    // The least height of a lane: below it the lanes scroll.
    static constexpr int min_lane_height = 64;
    // A lane's title in full (the axis shows it shortened where it does not fit).
    QString lane_title(std::size_t lane) const;

signals:
    // A point was clicked: the window selects its frame.
    void point_picked(std::size_t signal, double time);
    void following_changed(bool following);
    void cursor_moved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild_lanes();
    void redraw();
    void set_range(PlotRange range, bool by_user);
    QCPAxisRect* lane_at(const QPoint& point) const;
    std::size_t lane_of(std::size_t signal) const;
    void wheel(QWheelEvent* event);
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void pick(const QPoint& point);
    void draw_lines();
    // Titles, tick counts and value texts for the lanes' sizes (after the layout).
    void fit_axes();
    // The value range of what is drawn of signal `index`: its points in view and the lines into and
    // out of the view, at the view's edges.
    static void widen_by_edges(const PlotReduction& r, bool steps, double from, double to,
                               std::optional<std::pair<double, double>>& range);

    const PlotFeed& feed_;
    QCustomPlot* plot_ = nullptr;
    QScrollArea* scroll_ = nullptr; // holds the plot; scrolls when the lanes do not fit
    std::vector<QString> titles_;   // per lane
    std::vector<std::vector<std::pair<double, QString>>> value_texts_; // per lane
    std::vector<QCPAxisRect*> lanes_;
    std::vector<QCPGraph*> graphs_; // one per signal
    std::vector<PlotMark> marks_;
    std::vector<PlotEvent> events_;
    PlotRange range_{0, 10};
    bool overlay_ = false;
    Theme theme_ = Theme::light;
    bool following_ = true;
    bool fitted_ = false; // the value axes were fitted to the data at least once
    std::optional<double> cursor_;
    std::optional<double> second_cursor_;

    // Mouse gesture in progress.
    enum class Drag { none, pan, box, value_pan };
    Drag drag_ = Drag::none;
    QPoint press_at_;
    QPoint last_at_;
    bool moved_ = false;
    QCPItemRect* box_ = nullptr;
};

} // namespace tvr
