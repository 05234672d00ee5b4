// Frames handed to an analysis in time order, from whatever holds them: any source of the trace seam
// (core/frame_source.h: the retained frames, an indexed file) or a trace file streamed once through
// with its error frames (trace_file_stream.h). Analyses take them one at a time, so a trace of any
// size goes through with bounded memory.
#pragma once

#include "core/frame_source.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tvr {

struct Frame;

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

class FrameStream {
public:
    virtual ~FrameStream() = default;
    // The rate the frame times count at.
    virtual std::uint32_t tick_hz() const = 0;
    // Hands every frame to `visitor` in order, from the start each time it is called. Throws
    // std::runtime_error with the user-facing text when the frames cannot be read.
    virtual void read(FrameVisitor& visitor, const ReadProgress& progress = {}) = 0;
};

// A frame source of the trace seam (the live store, an indexed file, frames in memory) read once
// through in batches, stopping early once `cancel` is set.
class SourceStream final : public FrameStream {
public:
    explicit SourceStream(const FrameSource& source, const std::atomic<bool>* cancel = nullptr)
        : source_(source), cancel_(cancel)
    {
    }
    std::uint32_t tick_hz() const override { return source_.tick_hz(); }
    void read(FrameVisitor& visitor, const ReadProgress& progress = {}) override;

private:
    const FrameSource& source_;
    const std::atomic<bool>* cancel_;
};

// Seconds of a time in ticks.
inline double tick_seconds(std::uint64_t ticks, std::uint32_t tick_hz)
{
    return static_cast<double>(ticks) / static_cast<double>(tick_hz == 0 ? 1 : tick_hz);
}

} // namespace tvr
