// Writing a trace in one format: frames, markers, capture facts, stop and note lines.
#pragma once

#include "core/formats/error_frame.h"
#include "core/formats/trace_output.h"
#include "core/frame.h"

#include <cstdint>
#include <string_view>

namespace tvr {

// What a file written by this program is for; formats with different headers for the two tell them
// apart (an ASC recording part starts with a header that marks it as part of a numbered recording).
enum class TraceRole : std::uint8_t {
    Export,    // one file of what is in memory
    Recording, // one numbered part of a continuous recording
};

struct WriterSettings {
    std::uint32_t tick_hz = 4000; // ticks per second of Frame::time and MarkerEvent::time; never 0
    TraceRole role = TraceRole::Export;
    // Wall-clock time of tick 0 in nanoseconds since 1970-01-01 UTC; 0 when unknown. Formats with
    // absolute times (BLF's start time, candump's epoch seconds) use it; ASC does not.
    std::int64_t start_unix_ns = 0;
    // Every frame's direction (Tx or received) is known: a candump log then says it on every line.
    // False for a trace read from files that did not say it (ReadSummary::directions_unknown).
    bool directions = true;
};

// A writer buffers complete records and hands them to its TraceOutput in blocks: when its buffer
// grows past its block size, at flush() and at finish(). Every call is strict: what the format cannot
// carry (a frame of the wrong protocol, an inconsistent frame) throws std::runtime_error with the
// user-facing text and writes nothing. Facts the format has no place for (a marker in a format
// without markers) are left out silently; TraceFormat::carries says which they are.
//
// A writer is used from one thread at a time; the recorder serialises its own calls.
class TraceWriter {
public:
    // Writes nothing further: call finish() for a complete file. Never throws.
    virtual ~TraceWriter() = default;

    // The file header, buffered. Called once, before anything else.
    virtual void begin() = 0;

    virtual void frame(const Frame& frame) = 0;
    // Bytes frame(frame) would add to size(), so that a recording can start its next part before a
    // frame would carry the part past its size. Throws as frame() would; writes nothing.
    virtual std::uint64_t frame_size(const Frame& frame) = 0;
    virtual void marker(const MarkerEvent& event) = 0; // event.time in ticks; event.frame is not used
    virtual void capture(bool integrity, std::uint32_t dropped) = 0;
    // Why the capture stopped early; nothing is written for an empty reason.
    virtual void stop(std::string_view reason) = 0;
    virtual void note(std::string_view text) = 0;
    // A CAN error frame, event.time in ticks. Formats without error frames leave it out (the default);
    // an invalid event (tvr::validate) throws and writes nothing.
    virtual void error_frame(const ErrorFrameEvent&) {}

    // Hands everything buffered to the output, as complete records (BLF closes and writes its open
    // compressed container). Does not flush the output to stable storage; that is the caller's.
    virtual void flush() = 0;
    // Trailing records and totals (patched into the header where the output is positioned), then
    // flush(). Nothing may be written afterwards.
    virtual void finish() = 0;

    // Bytes the file holds once everything buffered is out: the figure a recording splits parts by.
    virtual std::uint64_t size() const = 0;
    // Bytes the output took, up to the end of the last record handed out whole. After a failed hand-
    // out the output may hold a torn record past this point; cutting it back to here removes it.
    virtual std::uint64_t written_bytes() const = 0;
    // Frames whose bytes the output took: what is on disk, not what is buffered.
    virtual std::uint64_t written_frames() const = 0;
};

} // namespace tvr
