// Work over a whole trace (a find, a filter, a plot's summary, an export) on a thread of its own, one
// at a time: the window never waits for it, sees how far it got, and can cancel it. What the work
// gives back runs on the window's thread once it is done, unless it was cancelled.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvr {

class BackgroundJob final : public QObject {
    Q_OBJECT
public:
    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;

    // Cancels the job running, then runs `work` on the job thread. `work` reads cancel() and counts
    // into done_count() out of `span` (0: no count is kept); what it returns runs on the window's
    // thread. A failure (std::exception) is told through failed().
    void start(const QString& name, std::uint64_t span, std::function<std::function<void()>()> work);
    // Stops the job and waits for it; its result is dropped and cancelled() is told. Nothing when idle.
    void cancel();
    bool busy() const { return running_; }
    const QString& name() const { return name_; }
    // The flag the work polls, and its count of what it has looked at so far.
    const std::atomic<bool>* cancel_flag() const { return &cancel_; }
    std::atomic<std::uint64_t>* done_count() { return &done_; }
    // Of the span, the part done so far, 0 to 1000 (0 when no count is kept).
    int permille() const;
    // Waits until no job runs (tests, and the window closing).
    void wait();

signals:
    void finished(const QString& name);
    void failed(const QString& name, const QString& error);
    void cancelled(const QString& name);

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> done_{0};
    std::uint64_t span_ = 0;
    bool running_ = false;
    QString name_;
    std::uint64_t generation_ = 0; // of the job whose end the window waits for
};

} // namespace tvr
