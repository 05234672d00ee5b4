// A trace read back whole: the finished capture Open trace shows, whatever its format.
#pragma once

#include "core/formats/registry.h"
#include "core/formats/trace_marks.h"
#include "core/formats/trace_reader.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvr {

// Most frames one trace loads by default; the retained list holds no more.
inline constexpr std::size_t trace_frame_limit = 1'000'000;

struct Trace {
    std::vector<Frame> frames;        // in time order, `time` and `raw_tick` in ticks of summary.tick_hz
    std::vector<MarkerEvent> markers; // in file order; each on a frame of `frames`, times in ticks
    // Only when the collector keeps them (the window does not): in file order, times in ticks.
    std::vector<ErrorFrameEvent> error_frames;
    bool capture_line = false; // a capture-facts record was read; the last one gives the next two
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop_reason;                  // of the last stop record, empty when none
    ReadSummary summary;                      // marks that found no frame count as unreadable
    std::vector<std::filesystem::path> files; // files read, in order
    std::vector<std::uint32_t> missing_parts; // numbers of a recording's parts that are not there
};

// A sink that keeps everything in memory, up to `frame_limit` frames. finish() turns the times into
// ticks of the summary's rate, puts frames in time order and places each mark on its frame.
class TraceCollector final : public TraceSink {
public:
    explicit TraceCollector(std::size_t frame_limit = trace_frame_limit);

    // Room for about this many more frames is made at once (untouched capacity costs address space).
    void expect_frames(std::size_t frames);

    // Error frames are kept in Trace::error_frames instead of being counted as skipped.
    void keep_error_frames() { keep_error_frames_ = true; }

    bool frame(const Frame& frame) override;
    void marker(const MarkerEvent& event) override;
    bool error_frame(const ErrorFrameEvent& event) override;
    void capture(bool integrity, std::uint32_t dropped) override;
    void stop(std::string_view reason) override;

    // Takes the trace; `summary` is the reader's. The collector is spent afterwards.
    Trace finish(const ReadSummary& summary);

private:
    std::size_t frame_limit_;
    bool keep_error_frames_ = false;
    Trace trace_;
};

// place_markers() is in core/formats/trace_marks.h.

// The files one chosen file stands for: every part of its recording in part order when it is a
// recording part (stem_NNNN.ext of a format that records, starting as that format's parts start),
// else the file alone.
std::vector<std::filesystem::path> trace_files(const std::filesystem::path& chosen);

// The recordings a folder holds, each as its first part (the lowest number; trace_files of it lists
// them all), in name order. Files that are no recording part are left out; so is a folder that
// cannot be listed (an empty answer).
std::vector<std::filesystem::path> recordings_in(const std::filesystem::path& folder);

// Most missing part numbers listed.
inline constexpr std::size_t max_missing_parts = 100;

// The part numbers below the last of a recording's parts (as trace_files lists them) that are not
// among them: "run_0001, run_0002, run_0004" misses 3. Empty for a single file.
std::vector<std::uint32_t> missing_parts(const std::vector<std::filesystem::path>& parts);

// Feeds one file through a reader of its format, in blocks of bounded size. Throws std::runtime_error
// "Cannot open trace NAME (reason)" or "Cannot read trace NAME (reason)". Returns false when the sink
// refused a frame (nothing more needs reading).
bool feed_file(TraceReader& reader, const std::filesystem::path& path);

// Reads the chosen file, or all parts of its recording in order, in the format of its extension
// (throws "Unknown trace format: NAME" when no readable format has it).
Trace read_trace(const std::filesystem::path& chosen, std::size_t frame_limit = trace_frame_limit);

// Reads text or bytes of one file in `format` (tests, fuzzing), keeping error frames when asked.
Trace read_trace_bytes(const TraceFormat& format, std::string_view bytes,
                       std::size_t frame_limit = trace_frame_limit, bool error_frames = false);

} // namespace tvr
