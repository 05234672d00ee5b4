// A trace of any size in a window of its own, read through its index while the index is built: the
// list over every frame with a progress bar and the growing count, Go to time, Find by identifier or
// data bytes, the identifier filter, the next and previous mark, and a plot of a byte signal over the
// whole trace from its run extremes. Long work runs on a thread of its own, with its progress shown,
// and Esc cancels it; the window never waits for it.
#pragma once

#include "core/filtered_frames.h"
#include "core/formats/index/indexed_trace.h"
#include "core/signal_extremes.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

namespace tvr {

class SourceModel;

class TraceBrowser final : public QWidget {
    Q_OBJECT
public:
    explicit TraceBrowser(std::unique_ptr<IndexedTrace> trace, QWidget* parent = nullptr);
    ~TraceBrowser() override;

    const IndexedTrace& trace() const { return *trace_; }
    // The list's source: the whole trace, or the filtered view.
    const FrameSource& shown() const;
    QTableView* list() const { return list_; }
    // Whether a find, filter or plot is running.
    bool busy() const { return job_.joinable() && !job_done_; }
    // Commands, as the controls give them (tests call them directly).
    void go_to_time(const QString& text);
    // By identifier pattern, or by data bytes once set_find_by_data(true).
    void find(const QString& text, bool forward);
    void set_find_by_data(bool data);
    void apply_filter(const QString& text);
    void next_marker(bool forward);
    // Shows or hides one row per message over everything indexed so far: count, first and last time,
    // mean period, gathered while indexing.
    void show_messages(bool shown);
    QTableWidget* messages() const { return messages_; }
    void plot(const QString& text);
    // Writes the shown frames (the filtered view when there is one), or those from START to END seconds
    // ("START END", both included; empty: all), to `path` in the format of its extension.
    void export_view(const std::filesystem::path& path, const QString& range);
    void cancel();
    // What the status line says.
    QString status() const;

private:
    // Runs `work` on the job thread; `done` then runs on the window's thread unless cancelled.
    void start(const QString& what, std::function<std::function<void()>()> work);
    void poll();
    void select(std::uint64_t row);
    std::uint64_t current_row() const;
    void set_status(const QString& text);

    std::unique_ptr<IndexedTrace> trace_;
    std::unique_ptr<FilteredFrames> filtered_;
    SourceModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* time_box_ = nullptr;
    QLineEdit* find_box_ = nullptr;
    QComboBox* find_by_ = nullptr;
    QLineEdit* filter_box_ = nullptr;
    QLineEdit* plot_box_ = nullptr;
    QLineEdit* range_box_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QTableWidget* messages_ = nullptr;
    QTimer* poll_timer_ = nullptr;
    std::thread job_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> job_done_{true};
    QString job_name_;
    std::uint64_t job_span_ = 0;                    // frames a find may look at; 0 for other jobs
    std::atomic<std::uint64_t> job_done_frames_{0}; // of those, looked at so far
    std::uint64_t generation_ = 0;                  // of the job whose end the window waits for
};

// Opens `path` (all parts of its recording) in a trace browser when the format reads through an index
// and the trace holds more frames than `frame_limit`, judged from its first megabyte; null otherwise
// (the trace is then opened as before). Throws std::runtime_error when the file is no trace.
TraceBrowser* open_in_browser(const std::filesystem::path& path, std::size_t frame_limit, QWidget* parent);

} // namespace tvr
