// Reading a trace in one format, incrementally, into a sink: conversion streams with bounded memory and
// Open trace reads straight into the retained store.
#pragma once

#include "core/formats/error_frame.h"
#include "core/frame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// Receives what a reader finds, in file order.
class TraceSink {
public:
    virtual ~TraceSink() = default;

    // One frame. Its `time` is in nanoseconds since the trace's time zero and `raw_tick` is 0; the
    // summary's tick_hz says which resolution every time needs. Returns false when the frame was not
    // taken (a limit is reached): the reader stops reading and reports limit_reached.
    virtual bool frame(const Frame& frame) = 0;
    // A user mark: `time` in nanoseconds, `number` 1..3 and `frame` the count of frames handed to this
    // sink before the mark's record (the mark belongs to a frame of that time near there).
    virtual void marker(const MarkerEvent& event) = 0;
    // A capture-facts record; the last one read describes the capture.
    virtual void capture(bool integrity, std::uint32_t dropped) = 0;
    // Why the recorded capture stopped early; the last one read counts.
    virtual void stop(std::string_view reason) = 0;
    // A comment the format keeps (other than marks and facts).
    virtual void note(std::string_view) {}
    // A signal database the trace carries (an MF4 attachment): its file name and contents, for the
    // user to load if they choose.
    virtual void attachment(std::string_view /*name*/, std::string_view /*contents*/) {}
    // A CAN error frame, its `time` in nanoseconds like a frame's. False when the sink has no place for
    // error frames: the reader then counts it as skipped ("error frames"), as the window does.
    virtual bool error_frame(const ErrorFrameEvent&) { return false; }
};

// What a reader left out on purpose, by kind: frames or lines this program cannot represent, counted
// and reported, never silently dropped.
struct SkippedKind {
    std::string reason; // plural noun phrase for the status line: "statistics lines", "frames on channel 4"
    std::uint64_t count = 0;
};

struct ReadSummary {
    std::uint64_t frames = 0;         // frames the sink took
    std::uint64_t markers = 0;        // marks handed to the sink
    std::uint64_t error_frames = 0;   // error frames the sink took
    std::vector<SkippedKind> skipped; // in the order the kinds were first met
    std::uint64_t unreadable = 0;     // lines or records that could not be read (malformed)
    // Header lines and records of the format read whole (a file header, a base line, a capture line):
    // what tells an empty trace from a file that is no trace at all.
    std::uint64_t recognised = 0;
    bool end_cut = false;       // the last line or record of a file was torn (no line end, short record)
    bool limit_reached = false; // the sink refused a frame; the rest was not read
    bool in_time_order = true;  // every frame's time is at least the previous one's
    // Coarsest tick rate that holds every time read exactly: 4000 when all are multiples of 250 us,
    // 1 MHz for whole microseconds, else 1 GHz.
    std::uint32_t tick_hz = 4000;
    // Wall-clock time of time zero in nanoseconds since 1970-01-01 UTC when the file says, else 0.
    std::int64_t start_unix_ns = 0;
    // A frame or error frame was read whose record says nothing of its direction (a candump line
    // without T or R, a TRC 1.0 line): it reads as received, and the trace has no directions to write.
    bool directions_unknown = false;

    // Adds `count` to the kind with this reason, creating it at the end.
    void skip(std::string_view reason, std::uint64_t count = 1);
};

// How much of a trace the reading found: frames, marks, error frames, what was left out on purpose and
// the format's own header lines and records. Zero for a file that is no trace of the format (empty,
// random bytes, another format); the difference over one file says the same of that file.
std::uint64_t trace_evidence(const ReadSummary& summary);

// Reads one or more files of its format in a row, into the sink it was made with. Malformed input is
// counted (unreadable) and skipped, never an exception, crash or unbounded allocation.
class TraceReader {
public:
    virtual ~TraceReader() = default;

    // A new file begins (its own header, its own time base where the format has one).
    virtual void begin_file() = 0;
    // Reads the next bytes of the current file; records may span calls. Returns false once the sink
    // refused a frame; further bytes are then ignored.
    virtual bool feed(std::string_view bytes) = 0;
    // Ends the current file: an unfinished last record is read strictly or counted as end_cut.
    virtual void end_file() = 0;

    // Totals so far over every file; complete after the last end_file().
    virtual const ReadSummary& summary() const = 0;

    // A copy of this reader, standing at a cut (TraceFormat::record_end), that hands what it reads next
    // to `sink` and is fed the current file from byte `at` on: the index reads a file from any of its
    // blocks with one. Null when the reader cannot.
    virtual std::unique_ptr<TraceReader> resume(TraceSink&, std::uint64_t) const { return nullptr; }
    // What of the reader's state decides how the records after a cut read (number base, time base,
    // bus names met so far): two readers with the same text read the same bytes the same way.
    virtual std::string resume_state() const { return {}; }
};

} // namespace tvr
