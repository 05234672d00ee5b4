// Frames handed to an analysis in time order, from whatever holds them: the retained frames, a trace
// file being read, a test's vector. Analyses take them one at a time, so a trace of any size streams
// through with bounded memory.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <functional>

namespace tvr {

// Receives the frames of a source in time order.
class FrameVisitor {
public:
    // One frame, its `time` in ticks of the source's tick_hz(). False stops the reading.
    virtual bool frame(const Frame& frame) = 0;
    // A CAN error frame at `time` (ticks) on `bus` (0..2). Sources that hold none never call it.
    virtual void error_frame(std::uint64_t time, std::uint8_t bus)
    {
        (void)time;
        (void)bus;
    }

protected:
    ~FrameVisitor() = default;
};

// Told how far a reading has come, 0 to 1.
using ReadProgress = std::function<void(double done)>;

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The rate the frame times count at.
    virtual std::uint32_t tick_hz() const = 0;
    // Hands every frame to `visitor` in order, from the start each time it is called. Throws
    // std::runtime_error with the user-facing text when the frames cannot be read.
    virtual void read(FrameVisitor& visitor, const ReadProgress& progress = {}) = 0;
};

// Any range of frames in time order held in memory: a std::vector, a span, the retained store.
template <class Frames> class RangeSource final : public FrameSource {
public:
    RangeSource(const Frames& frames, std::uint32_t tick_hz) : frames_(frames), tick_hz_(tick_hz) {}

    std::uint32_t tick_hz() const override { return tick_hz_; }
    void read(FrameVisitor& visitor, const ReadProgress& progress = {}) override
    {
        for (const Frame& f : frames_)
            if (!visitor.frame(f))
                break;
        if (progress)
            progress(1.0);
    }

private:
    const Frames& frames_;
    std::uint32_t tick_hz_;
};

// Seconds of a time in ticks.
inline double tick_seconds(std::uint64_t ticks, std::uint32_t tick_hz)
{
    return static_cast<double>(ticks) / static_cast<double>(tick_hz == 0 ? 1 : tick_hz);
}

} // namespace tvr
