// File > Compare with...: the trace in the window (A) against a trace on disk (B). The file is read on
// a worker thread with a progress bar and can be cancelled; the differences are shown as text,
// copied, and exported as CSV, and the tolerances can be changed without reading again.
#pragma once

#include "analysis/trace_compare.h"
#include "core/frame_source.h"
#include "decode/decoder.h"
#include "engine/plot_feed.h"

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tvr {

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    // `current` and `decoder` are read on the window thread only, when start() is called.
    CompareDialog(const FrameSource& current, const Decoder* decoder, QWidget* parent = nullptr);
    ~CompareDialog() override;

    // Profiles the window's frames now, then reads `other` on a worker thread.
    void start(const std::filesystem::path& other);
    bool running() const;
    // Stops the reading; the dialog says it was cancelled.
    void cancel();
    // Waits for the worker (tests); true when it finished within `ms`.
    bool wait(int ms);

    QString text() const;
    std::string csv() const;
    const std::vector<Difference>& differences() const { return differences_; }
    QDoubleSpinBox* rate_tolerance() const { return rate_; }

    // The plotted signals overlays are chosen from, and where an overlay goes (PlotPanel::add_points).
    using AddPoints = std::function<void(PlotSignal, PlotSeries)>;
    void set_plot(const PlotFeed* feed, AddPoints add);
    // The offset from the first frame matching the identifier pattern (as Find reads it), optionally
    // followed by data bytes ("0x123 DE ?? 01"), in each trace: B's time is moved by A's event time
    // minus B's. Says why in the status when it cannot.
    bool find_offset(const QString& pattern);
    // Lays plotted signal `index`, read from B and moved by the offset box's value, over the plot.
    void overlay(std::size_t index);
    QDoubleSpinBox* offset_box() const { return offset_; }
    QLabel* status() const { return status_; }

    using SaveChooser = std::function<QString(const QString& caption, const QString& filters)>;
    void set_save_chooser(SaveChooser chooser) { choose_ = std::move(chooser); }

private:
    struct Work;
    void poll();
    void show_differences();
    void export_csv();

    const FrameSource& current_;
    const Decoder* decoder_;
    SaveChooser choose_;
    std::shared_ptr<Work> work_;
    TraceProfile a_, b_;
    bool have_profiles_ = false;
    std::vector<Difference> differences_;
    std::string name_b_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QDoubleSpinBox* rate_ = nullptr;
    QDoubleSpinBox* range_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    std::filesystem::path other_;
    const PlotFeed* feed_ = nullptr;
    AddPoints add_points_;
    QComboBox* overlay_signal_ = nullptr;
    QDoubleSpinBox* offset_ = nullptr;
    QLineEdit* event_ = nullptr;
};

} // namespace tvr
