// Reading ASC traces back: the files this program exports and records, and the common lines that
// other tools write. Lenient: a line it does not understand is skipped and counted, never an error.
#pragma once

#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// Most frames one trace loads; the retained list holds no more.
inline constexpr std::size_t asc_frame_limit = 1'000'000;

// Rate used when every timestamp of the trace is a whole number of its ticks.
inline constexpr std::uint32_t asc_default_rate = 4000;

// What a trace holds once read: a finished capture.
struct AscTrace {
    std::vector<Frame> frames;        // in time order, `time` in ticks of `tick_hz`
    std::vector<MarkerEvent> markers; // in file order; each on a frame of `frames`
    // Ticks per second: 4000 when every timestamp is a multiple of 1/4000 s, else the timestamps'
    // own resolution (1 MHz for six decimals, 1 GHz for more), so that no time is rounded.
    std::uint32_t tick_hz = asc_default_rate;
    bool capture_line = false; // a "// NELVAR_CAPTURE" line was read; the last one gives the next two
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop_reason;                  // text of the last "// NELVAR_STOP" line, empty when none
    std::uint64_t skipped = 0;                // lines not understood
    bool truncated = false;                   // the frame limit was reached and the rest was not read
    std::vector<std::filesystem::path> files; // files read, in order
};

// Incremental reader: feed the text of one or more files, then take the trace.
class AscReader {
public:
    explicit AscReader(std::size_t frame_limit = asc_frame_limit);

    // A new file begins: its header may change the number base and the timestamp mode.
    void begin_file();
    // Feeds a block of text; lines may span calls and end in "\n" or "\r\n". Returns false once the
    // frame limit is reached, after which further text is ignored.
    bool feed(std::string_view text);
    // Text of about `bytes` is coming: room for the frames it can hold is made at once. Untouched
    // capacity costs address space only, so the estimate is generous.
    void expect(std::uint64_t bytes);
    // Ends the current file (a last line without a line end counts).
    void end_file();
    bool full() const { return truncated_; }

    // Resolves the tick rate and the markers' frames. The reader is spent afterwards.
    AscTrace finish();

private:
    struct Marker {
        std::uint64_t time; // nanoseconds until finish()
        std::uint32_t number;
        std::size_t follows; // frames read before the marker line
    };

    void line(std::string_view text);
    bool timed_line(std::string_view text);
    bool nelvar_line(std::string_view text);
    bool can_line(std::string_view rest, std::uint64_t ns);
    bool can_fd_line(std::string_view rest, std::uint64_t ns);
    bool lin_line(std::string_view rest);
    bool header_line(std::string_view text);
    // Room for the next frame: in the trace, or a scratch record once the trace is full.
    Frame& slot();
    // Keeps or gives back the slot after parsing; a valid frame past the limit ends the reading.
    bool keep(Frame& frame, bool parsed, std::uint64_t ns);

    std::size_t frame_limit_;
    AscTrace trace_;
    std::vector<Marker> markers_;
    Frame scratch_{};
    std::string carry_; // an unfinished line from the previous block
    bool carry_too_long_ = false;
    bool decimal_ = false;  // "base dec": identifiers and bytes in decimal
    bool relative_ = false; // "timestamps relative": each time adds to the previous one
    std::uint64_t relative_base_ = 0;
    std::uint64_t last_frame_ns_ = 0;
    bool ordered_ = true;
    bool whole_4000_ = true; // every time is a multiple of 250 us
    bool whole_us_ = true;   // every time is a multiple of 1 us
    bool truncated_ = false;
};

// Reads one trace from text (a single file).
AscTrace read_asc_text(std::string_view text, std::size_t frame_limit = asc_frame_limit);

// The files one chosen file stands for: every part of its recording in part order when it is a
// recording part (stem_NNNN.asc), else the file alone.
std::vector<std::filesystem::path> trace_files(const std::filesystem::path& chosen);

// Reads the chosen file, or all parts of its recording in order. Throws std::runtime_error with the
// user-facing text when a file cannot be opened or read.
AscTrace read_asc_trace(const std::filesystem::path& chosen, std::size_t frame_limit = asc_frame_limit);

} // namespace tvr
