// Between the readers and the writer of a conversion: frames, error frames, marks and facts go to the
// writer when its format carries them, and are counted by kind when it does not (an error frame whose
// details the output has no place for is written, and its details are counted). The writer is made when the
// first thing arrives, once the reader knows the trace's wall-clock start.
#pragma once

#include "core/formats/registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tvr::convert_cli {

class ConvertSink final : public TraceSink {
public:
    // Makes the writer (tick rate 1 GHz: times are handed on in nanoseconds) for a start time, and
    // whether the frames' directions are known.
    using MakeWriter =
        std::function<std::unique_ptr<TraceWriter>(std::int64_t start_unix_ns, bool directions)>;

    ConvertSink(const TraceFormat& to, MakeWriter make_writer);

    // The reader whose findings arrive next; its times are moved onto the output's time line.
    void reading(const TraceReader& reader);

    bool frame(const Frame& frame) override;
    void marker(const MarkerEvent& event) override;
    void capture(bool integrity, std::uint32_t dropped) override;
    void stop(std::string_view reason) override;
    void note(std::string_view text) override;
    bool error_frame(const ErrorFrameEvent& event) override;

    // Makes the writer if nothing arrived and completes the file.
    void finish();

    std::uint64_t frames() const { return frames_; }
    std::uint64_t markers() const { return markers_; }
    std::uint64_t error_frames() const { return error_frames_; }
    // What the output format cannot carry, by kind.
    const std::vector<SkippedKind>& left_out() const { return left_out_; }

private:
    TraceWriter& writer();
    // The time on the output's time line; false (counted) when it falls before the output's start.
    bool shifted(std::uint64_t ns, std::uint64_t& out);
    void leave_out(std::string_view what);

    const TraceFormat& to_;
    MakeWriter make_writer_;
    std::unique_ptr<TraceWriter> writer_;
    const TraceReader* reader_ = nullptr;
    bool reader_placed_ = false;
    std::int64_t start_unix_ns_ = 0; // the output's start
    std::int64_t shift_ns_ = 0;      // added to the current reader's times
    std::uint64_t frames_ = 0;
    std::uint64_t markers_ = 0;
    std::uint64_t error_frames_ = 0;
    std::vector<SkippedKind> left_out_;
};

} // namespace tvr::convert_cli
