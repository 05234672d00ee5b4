// Reading ASC traces back: the files this program exports and records, and the common lines that
// other tools write. Lenient: a line it does not understand is skipped and counted, never an error.
#pragma once

#include "core/formats/text/text_reader_base.h"
#include "core/formats/trace_reader.h"
#include "core/frame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tvr {

// Incremental ASC reader: the text of one or more files, in blocks cut anywhere, into a sink. Lines
// may span blocks and end in "\n", "\r\n" or, in a file that uses it throughout, a lone "\r"; a UTF-8
// byte-order mark before the header is passed over.
class AscReader final : public LineReader<AscReader> {
public:
    explicit AscReader(TraceSink& sink);

    // A new file begins: its header may change the number base and the timestamp mode.
    void begin_file() override;
    std::unique_ptr<TraceReader> resume(TraceSink& sink, std::uint64_t at) const override;
    std::string resume_state() const override;

private:
    friend LineReader<AscReader>;

    bool line(std::string_view text);
    // A file's last line has no line end only when a write was cut short: it is read when complete
    // (every field there, two digits to every byte), else left out as end_cut.
    bool last_line(std::string_view text);
    bool timed_line(std::string_view text);
    bool nelvar_line(std::string_view text);
    bool can_line(std::string_view rest, std::uint64_t ns);
    bool can_fd_line(std::string_view rest, std::uint64_t ns);
    bool lin_line(std::string_view rest);
    bool error_frame_line(std::string_view channel, std::uint64_t ns);
    bool header_line(std::string_view text);
    // A date of this file (`block`: a trigger block's, which counts over the "date" line's).
    void date(std::string_view text, bool block);
    // The time of the first file's line at `ns` of this file; false (counted) before that file's start.
    bool placed(std::uint64_t& ns);
    // Hands a parsed frame to the sink; a refused frame ends the reading.
    bool keep(Frame& frame, bool parsed, std::uint64_t ns);

    TraceSink* sink_;
    FrameTally tally_{*sink_}; // the summary's frame, mark and error frame bookkeeping
    Frame frame_{};
    bool strict_ = false;   // reading an unterminated last line
    bool decimal_ = false;  // "base dec": identifiers and bytes in decimal
    bool relative_ = false; // "timestamps relative": each time adds to the previous one
    std::uint64_t relative_base_ = 0;
    // The wall-clock start: the first dated file's; a later file's times are moved by the difference.
    bool zero_known_ = false;
    std::int64_t zero_ns_ = 0;
    std::uint64_t file_offset_ns_ = 0;      // this file's start after the first file's
    std::uint64_t file_before_zero_ns_ = 0; // or before it
    std::uint32_t file_ = 0;                // files begun
    std::uint32_t zero_file_ = 0;           // the file that set the start
    std::uint8_t dated_ = 0;                // this file's date: 0 none, 1 a date line, 2 a trigger block's
    bool timed_in_file_ = false;            // a timed line was read in this file
};

} // namespace tvr
