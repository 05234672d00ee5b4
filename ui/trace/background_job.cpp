/*
 * Runs one piece of work at a time on its own thread and brings the result back through a queued
 * call. Each start() takes a new generation number; cancel() raises it after joining, so a call
 * still in the queue is ignored. cancel_ and done_ are atomic because both threads use them.
 */
#include "ui/trace/background_job.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <exception>
#include <string>

namespace tvr {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    // The work uses members of this object, so it must end before they are destroyed.
    cancel_ = true;
    if (thread_.joinable())
        thread_.join();
}

void BackgroundJob::start(const QString& name, std::uint64_t span,
                          std::function<std::function<void()>()> work)
{
    // The old thread must be joined before cancel_ is cleared, or its work would miss the request
    // to stop.
    cancel();
    cancel_ = false;
    done_ = 0;
    span_ = span;
    running_ = true;
    name_ = name;
    const std::uint64_t generation = ++generation_;
    thread_ = std::thread([this, generation, work = std::move(work)] {
        std::function<void()> result;
        std::string error;
        try {
            result = work();
        } catch (const std::exception& e) {
            error = e.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result), error = std::move(error)] {
                if (generation != generation_)
                    return; // cancelled and joined before this reached the window
                // Assigning to a joinable std::thread ends the program, so it is joined before
                // another start().
                if (thread_.joinable())
                    thread_.join();
                running_ = false;
                if (cancel_) {
                    emit cancelled(name_);
                    return;
                }
                if (!error.empty()) {
                    emit failed(name_, QString::fromStdString(error));
                    return;
                }
                if (result)
                    result();
                emit finished(name_);
            },
            Qt::QueuedConnection);
    });
}

void BackgroundJob::cancel()
{
    if (!thread_.joinable())
        return;
    cancel_ = true;
    thread_.join();
    ++generation_;
    running_ = false;
    emit cancelled(name_);
}

int BackgroundJob::permille() const
{
    if (span_ == 0)
        return 0;
    // 30 of 40 gives 750.
    return static_cast<int>(std::min<std::uint64_t>(1000, done_.load() * 1000 / span_));
}

void BackgroundJob::wait()
{
    // The job's end arrives as an event, so sleeping alone would never finish.
    while (running_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

} // namespace tvr
