// What a recording on conditions asks of a start or stop condition. The conditions themselves (the
// expression language, signal compares with a database) live above this layer, in trigger/; the
// recording sees only this interface.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tvr {

// Every input updates the condition's state and answers whether the condition holds after it. Times
// are capture ticks, as Frame::time. A condition is used from one thread at a time.
class TriggerCondition {
public:
    virtual ~TriggerCondition() = default;
    // A fresh condition of the same text, as it is before its first input.
    virtual std::unique_ptr<TriggerCondition> clone() const = 0;
    // The capture's tick rate, the wall-clock time of tick 0 (nanoseconds since 1970 UTC) and the local
    // zone's offset from UTC in seconds: what times and times of day are measured with.
    virtual void set_clock(std::uint32_t tick_hz, std::int64_t start_unix_ns, std::int32_t utc_offset_s) = 0;
    // The condition starts to count: durations run from `time`, momentary terms are forgotten.
    virtual void arm(std::uint64_t time) = 0;
    virtual bool frame(const Frame& frame) = 0;
    // Takes frames in order up to and including the first after which the condition's answer is
    // `answer`, and returns its index; takes them all and returns frames.size() when there is none.
    virtual std::size_t until(std::span<const Frame> frames, bool answer) = 0;
    // Takes every frame; returns the answer after the last (the answer before them when empty).
    virtual bool take(std::span<const Frame> frames) = 0;
    virtual bool mark(unsigned number, std::uint64_t time) = 0;
    // The device reported frames it lost.
    virtual bool loss(std::uint64_t time) = 0;
    // Time passed with no frame.
    virtual bool at(std::uint64_t time) = 0;
};

} // namespace tvr
