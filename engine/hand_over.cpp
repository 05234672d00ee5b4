#include "engine/hand_over.h"

#include "core/recording/recording.h"

#include <stdexcept>
#include <utility>

namespace tvr {

HandOver::HandOver() = default;
HandOver::~HandOver() = default;

void HandOver::deliver(std::span<const Frame> frames, std::uint32_t dropped, std::size_t bound)
{
    std::unique_lock hold(guard_);
    // Waiting for an empty queue is as far as it goes: a batch larger than the bound never fits.
    taken_.wait(hold,
                [&] { return !collecting_ || pending_.empty() || pending_.size() + frames.size() <= bound; });
    if (pending_.size() + frames.size() > bound)
        throw std::runtime_error("Host receive queue full; capture stopped");
    pending_.insert(pending_.end(), frames.begin(), frames.end());
    news_.facts = true;
    news_.dropped = dropped;
}

void HandOver::session_opened(const Session& session)
{
    std::lock_guard hold(guard_);
    news_.device = session.device;
    news_.hardware = session.hardware;
    news_.hz = session.hz;
    news_.facts = true;
    news_.integrity = session.integrity;
    news_.status = session.text;
}

void HandOver::time_zero(std::int64_t start_unix_ns)
{
    std::lock_guard hold(guard_);
    news_.started = true;
    news_.start_unix_ns = start_unix_ns;
}

void HandOver::notice(const std::string& text)
{
    std::lock_guard hold(guard_);
    news_.status = text;
}

void HandOver::failed(const std::string& text, bool access_prompt)
{
    std::lock_guard hold(guard_);
    capture_error_ = text;
    news_.status = text;
    if (access_prompt)
        news_.access_prompt = true;
}

Recording* HandOver::install_recorder(std::unique_ptr<Recording> recorder)
{
    std::lock_guard hold(guard_);
    recorder_ = std::move(recorder);
    shown_recorder_.store(recorder_.get(), std::memory_order_release);
    return recorder_.get();
}

void HandOver::queue(std::span<const Frame> frames)
{
    std::lock_guard hold(guard_);
    pending_.insert(pending_.end(), frames.begin(), frames.end());
}

HandOver::Taken HandOver::take(std::vector<Frame>& frames)
{
    frames.clear();
    Taken taken;
    {
        std::lock_guard hold(guard_);
        frames.swap(pending_);
        taken = std::move(news_);
        // The facts stay as they are until the worker changes them; only the one-off news is reset.
        news_ = Taken{};
        news_.integrity = taken.integrity;
        news_.dropped = taken.dropped;
    }
    taken_.notify_all();
    return taken;
}

void HandOver::set_collecting(bool collecting)
{
    {
        std::lock_guard hold(guard_);
        collecting_ = collecting;
    }
    taken_.notify_all();
}

std::size_t HandOver::queued() const
{
    std::lock_guard hold(guard_);
    return pending_.size();
}

std::string HandOver::peek_status() const
{
    std::lock_guard hold(guard_);
    return news_.status;
}

std::string HandOver::capture_error() const
{
    std::lock_guard hold(guard_);
    return capture_error_;
}

void HandOver::set_capture_error(std::string text)
{
    std::lock_guard hold(guard_);
    capture_error_ = std::move(text);
}

void HandOver::clear()
{
    std::lock_guard hold(guard_);
    pending_.clear();
    news_ = Taken{};
    capture_error_.clear();
    shown_recorder_.store(nullptr, std::memory_order_release);
    recorder_.reset();
    bad_records_.store(0);
}

} // namespace tvr
