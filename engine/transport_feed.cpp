#include "engine/transport_feed.h"

namespace tvr {

TransportFeed::TransportFeed(FrameStore& store, std::function<unsigned()> tick_hz)
    : store_(store), tick_hz_(std::move(tick_hz))
{
    restart();
    store_.subscribe(*this);
}

TransportFeed::~TransportFeed()
{
    store_.unsubscribe(*this);
}

void TransportFeed::restart()
{
    hz_ = tick_hz_();
    decoder_ =
        std::make_unique<TransportDecoder>(static_cast<TransportSink&>(*this), hz_ ? hz_ : 1, options_);
    rows_.clear();
    fed_ = false;
    dropped_ = 0;
    ++generation_;
}

void TransportFeed::set_enabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    restart();
    frames_appended(store_, 0, store_.size());
}

void TransportFeed::set_options(TransportOptions options)
{
    options_ = std::move(options);
    restart();
    frames_appended(store_, 0, store_.size());
}

void TransportFeed::finish_trace()
{
    if (hz_ != tick_hz_()) {
        restart();
        frames_appended(store_, 0, store_.size());
    }
    decoder_->finish();
}

void TransportFeed::frames_appended(const FrameStore& store, std::size_t first, std::size_t count)
{
    if (!enabled_)
        return;
    // The first frames after a clear set the time unit.
    if (!fed_ && hz_ != tick_hz_())
        restart();
    fed_ = fed_ || count > 0;
    const std::uint64_t base = store.first_sequence();
    for (std::size_t i = first; i < first + count; ++i)
        decoder_->feed(store[i], base + i);
}

void TransportFeed::frames_trimmed(const FrameStore& store, std::size_t)
{
    const std::uint64_t oldest = store.first_sequence();
    while (!rows_.empty() && rows_.front().frames.back() < oldest) {
        rows_.pop_front();
        ++dropped_;
    }
}

void TransportFeed::frames_cleared(const FrameStore&)
{
    restart();
}

void TransportFeed::message(const TransportMessage& m)
{
    TransportRow& row = rows_.emplace_back();
    row.data.assign(m.data.begin(), m.data.end());
    row.frames.assign(m.frames.begin(), m.frames.end());
    row.message = m;
    row.message.data = row.data;
    row.message.frames = row.frames;
}

} // namespace tvr
