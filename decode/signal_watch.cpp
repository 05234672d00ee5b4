#include "decode/signal_watch.h"

#include <algorithm>
#include <cstring>

namespace tvr {

void SignalWatch::watch(MessageKey key)
{
    watched_.try_emplace(packed(key));
}

void SignalWatch::unwatch(MessageKey key)
{
    watched_.erase(packed(key));
}

bool SignalWatch::watched(MessageKey key) const
{
    return watched_.count(packed(key)) != 0;
}

void SignalWatch::clear_values()
{
    for (auto& [key, watched] : watched_) {
        watched.ranges.clear();
        watched.decoded_by = nullptr;
    }
}

void SignalWatch::clear()
{
    watched_.clear();
}

void SignalWatch::take(const Decoder& decoder, Watched& watched, const Frame& frame)
{
    scratch_.clear();
    const DecodedMessage* m = decoder.decode(frame, scratch_);
    if (!m)
        return;
    // The decoded signals become the newest frame's; the old ones' room is the next scratch.
    watched.values.swap(scratch_);
    watched.decoded_by = m;
    watched.length = frame.length;
    std::memcpy(watched.data, frame.data, frame.length);
    const std::size_t count = m->message->signal_list.size();
    watched.ranges.resize(count);
    watched.position.assign(count, -1);
    const DbcSignal* first = m->message->signal_list.data();
    for (std::size_t at = 0; at < watched.values.size(); ++at) {
        const DecodedSignal& s = watched.values[at];
        const auto index = static_cast<std::size_t>(s.signal - first);
        watched.position[index] = static_cast<std::int32_t>(at);
        if (!s.in_frame)
            continue;
        SignalRange& r = watched.ranges[index];
        if (!r.seen) {
            r = {s.value, s.value, true};
        } else {
            r.minimum = std::min(r.minimum, s.value);
            r.maximum = std::max(r.maximum, s.value);
        }
    }
}

void SignalWatch::feed(const Decoder& decoder, std::span<const Frame> frames)
{
    if (watched_.empty())
        return;
    for (const Frame& f : frames) {
        auto it = watched_.find(packed(message_key(f)));
        if (it != watched_.end())
            take(decoder, it->second, f);
    }
}

void SignalWatch::feed_message(const Decoder& decoder, MessageKey key, std::span<const Frame> frames)
{
    auto it = watched_.find(packed(key));
    if (it == watched_.end())
        return;
    for (const Frame& f : frames)
        if (message_key(f) == key)
            take(decoder, it->second, f);
}

const SignalRange* SignalWatch::range(MessageKey key, std::size_t index) const
{
    auto it = watched_.find(packed(key));
    if (it == watched_.end() || index >= it->second.ranges.size() || !it->second.ranges[index].seen)
        return nullptr;
    return &it->second.ranges[index];
}

NewestSignal SignalWatch::newest(const Frame& frame, const DecodedMessage& message, std::size_t index) const
{
    auto it = watched_.find(packed(message_key(frame)));
    if (it == watched_.end())
        return {};
    const Watched& w = it->second;
    // Decoding reads only the length and the payload: the same bytes give the same values.
    if (w.decoded_by != &message || w.length != frame.length ||
        std::memcmp(w.data, frame.data, w.length) != 0 || index >= w.position.size())
        return {};
    const std::int32_t at = w.position[index];
    return {true, at < 0 ? nullptr : &w.values[static_cast<std::size_t>(at)]};
}

} // namespace tvr
