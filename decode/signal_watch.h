// The smallest and largest value each signal of chosen messages has had, kept up to date from the
// frames as they arrive: what the window shows beside a message's live signal values.
#pragma once

#include "core/frame.h"
#include "decode/decoder.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace tvr {

struct SignalRange {
    double minimum = 0;
    double maximum = 0;
    bool seen = false;
};

class SignalWatch {
public:
    // Starts or stops following a message (bus, definition id as tvr::message_key gives them).
    void watch(MessageKey key);
    void unwatch(MessageKey key);
    bool watched(MessageKey key) const;
    std::size_t size() const { return watched_.size(); }
    // Forgets every range; the messages stay watched.
    void clear_values();
    // Forgets everything (the databases changed).
    void clear();

    // Takes the values of the watched messages' frames among `frames`.
    void feed(const Decoder& decoder, std::span<const Frame> frames);
    // Only the frames of one message (a message just watched, over the frames already held).
    void feed_message(const Decoder& decoder, MessageKey key, std::span<const Frame> frames);

    // The range of signal `index` of the message, or nullptr when none was seen.
    const SignalRange* range(MessageKey key, std::size_t index) const;

private:
    static std::uint64_t packed(MessageKey key) { return (std::uint64_t{key.first} << 32) | key.second; }
    void take(const Decoder& decoder, std::vector<SignalRange>& ranges, const Frame& frame);

    std::unordered_map<std::uint64_t, std::vector<SignalRange>> watched_;
    std::vector<DecodedSignal> scratch_;
};

} // namespace tvr
