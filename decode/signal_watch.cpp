#include "decode/signal_watch.h"

#include <algorithm>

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
    for (auto& [key, ranges] : watched_)
        ranges.clear();
}

void SignalWatch::clear()
{
    watched_.clear();
}

void SignalWatch::take(const Decoder& decoder, std::vector<SignalRange>& ranges, const Frame& frame)
{
    scratch_.clear();
    const DecodedMessage* m = decoder.decode(frame, scratch_);
    if (!m)
        return;
    ranges.resize(m->message->signal_list.size());
    const DbcSignal* first = m->message->signal_list.data();
    for (const DecodedSignal& s : scratch_) {
        if (!s.in_frame)
            continue;
        SignalRange& r = ranges[static_cast<std::size_t>(s.signal - first)];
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
    if (it == watched_.end() || index >= it->second.size() || !it->second[index].seen)
        return nullptr;
    return &it->second[index];
}

} // namespace tvr
