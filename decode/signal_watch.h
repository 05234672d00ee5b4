// The smallest and largest value each signal of chosen messages has had, kept up to date from the
// frames as they arrive: what the window shows beside a message's live signal values. The values of
// each message's newest frame are kept as well, so that showing them does not decode it again.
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

// A signal of the newest frame the watch took of a message.
struct NewestSignal {
    bool known = false;                   // the watch took a frame with this payload
    const DecodedSignal* value = nullptr; // then: nullptr when its multiplexors do not select it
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

    // Signal `index` (its place in the message's signal_list) of the newest frame taken of `frame`'s
    // message as `message` decoded it, when that frame carried the same payload as `frame` and so the
    // same values. A signal the frame is too short for has in_frame false.
    NewestSignal newest(const Frame& frame, const DecodedMessage& message, std::size_t index) const;

private:
    struct Watched {
        std::vector<SignalRange> ranges;
        // The newest frame taken: the message that decoded it, its payload, and its signals (`values`).
        const DecodedMessage* decoded_by = nullptr;
        std::uint8_t length = 0;
        std::uint8_t data[64] = {};
        std::vector<DecodedSignal> values;
        std::vector<std::int32_t> position; // per signal of the message, its place in `values`, or -1
    };

    static std::uint64_t packed(MessageKey key) { return (std::uint64_t{key.first} << 32) | key.second; }
    void take(const Decoder& decoder, Watched& watched, const Frame& frame);

    std::unordered_map<std::uint64_t, Watched> watched_;
    std::vector<DecodedSignal> scratch_;
};

} // namespace tvr
