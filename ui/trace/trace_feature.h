// An opened trace too long for the frame store, shown in the main window's own list through the frame
// seam (core/frame_source.h): the file's index is built in the background while the list already
// shows what is indexed, with a progress bar and the growing count. Whole-trace work (find, filter,
// plot summaries, export) runs as one background job with its progress in the same bar; Esc
// cancels it.
#pragma once

#include "core/filter.h"
#include "core/filtered_frames.h"
#include "core/formats/index/indexed_trace.h"
#include "engine/plot_feed.h"
#include "ui/shell/window_feature.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QProgressBar;
class QTimer;

namespace tvr {

class BackgroundJob;
class WindowHost;

// A frame that carries only a message key (bus, definition id): what a test of the key alone (the
// filter's, a database's message names) looks at.
Frame key_frame(MessageKey key);

class TraceFeature final : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit TraceFeature(WindowHost& host);
    ~TraceFeature() override;

    // Opens `path` here when it is long (ui/trace/long_trace.h): the discard question first, then the
    // capture gives way to the trace. False when the trace is short (Open trace reads it into the
    // store) or the user kept the capture (`kept` then true).
    bool open(const std::filesystem::path& path, bool& kept);
    // Back to the capture's own list.
    void close();
    bool active() const { return trace_ != nullptr; }
    const IndexedTrace* trace() const { return trace_.get(); }
    // What the list shows: in the scroll log the filtered view while one is applied, else the whole
    // trace; otherwise one row per message (its newest frame) that passes the filter. Null when no
    // trace is open here.
    const FrameSource* shown() const { return showing_; }
    // The filtered view of the scroll log, and whether it was built for the filter applied now.
    const FilteredFrames* filtered() const { return filtered_.get(); }
    bool filtered_current() const { return filtered_ && filtered_current_; }
    // Frames more than this open here (tests make it small).
    void set_frame_limit(std::size_t frames) { frame_limit_ = frames; }

    // The one job at a time; its progress shows in the bar and Esc cancels it.
    BackgroundJob& job() { return *job_; }
    // Runs `work` as the job (see BackgroundJob::start).
    void run(const QString& name, std::uint64_t span, std::function<std::function<void()>()> work);

    // Builds the filtered view in the background; a filter every message passes shows the whole trace
    // again at once. The chosen frame, or the next that passes, stays chosen.
    void apply_filter(const Filter& filter);

    // A signal over the whole trace: per block of frames its first, last, smallest and largest
    // value, gathered on every core as the job; `done` gets them as points (each block's first and
    // last at their times, its extremes between), which every zoom redraws from.
    void summarise(const PlotSignal& signal, std::function<void(PlotSeries)> done);

    void after_tick() override;
    void closing() override;
    // Scroll log switched: every frame, or one row per message.
    void list_reset() override;

private:
    void poll();
    // The list was scrolled: near an end of its window over the trace, the window moves on.
    void scrolled();
    void show_source(const FrameSource* source);
    // The rows for the Scroll log choice: built in the background where they are not at hand.
    void show_rows();
    void build_filtered();
    void build_messages();
    // The position in the whole trace of the chosen row, if one is chosen; and the row of the list
    // that shows that position or the next one shown.
    std::optional<std::uint64_t> chosen_position() const;
    void choose_position(std::uint64_t position);

    WindowHost& host_;
    std::unique_ptr<IndexedTrace> trace_;
    std::unique_ptr<FilteredFrames> filtered_;
    std::unique_ptr<VectorFrames> latest_; // one row per message
    const FrameSource* showing_ = nullptr;
    KeyTest filter_keys_; // null: every frame passes
    bool messages_wanted_ = false;
    bool filtered_current_ = false, latest_current_ = false; // built for the filter applied now
    bool latest_whole_ = false;                 // one row per message built from the trace indexed whole
    QString running_text_;                      // what the status line said as the job started
    QString opened_text_;                       // "Opened ... frames", waiting for the job running to end
    std::optional<std::uint64_t> chosen_after_; // chosen again once the filtered view is built
    MessageSummaries summaries_;                // per message over what is indexed, for the list's figures
    BackgroundJob* job_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QAction* cancel_ = nullptr;
    QTimer* poll_timer_ = nullptr;
    std::size_t frame_limit_;
    bool told_done_ = false;
    bool moving_ = false; // the list's window is being moved
};

} // namespace tvr
