// The TRC module: its registry entry, reader and writer (see trc_format.h).
#include "core/formats/trc/trc_format.h"

#include "core/formats/local_zone.h"
#include "core/formats/modules.h"
#include "core/formats/text/text_reader_base.h"
#include "core/formats/text/text_scan.h"
#include "core/formats/text/text_writer_buffer.h"
#include "core/formats/trc/trc_lines.h"
#include "core/formats/trc/trc_write.h"

#include <array>
#include <memory>
#include <string>

namespace tvr {

namespace {

// The buses the written bus table names.
constexpr std::uint32_t listed_buses = 3;
// Unknown line types are counted each under its own name, up to this many types.
constexpr std::size_t named_types = 16;
// The trailing space belongs to the tag, so a longer word that starts alike does not match.
// TrcWriter builds its comments from these same constants; a changed tag would make the reader
// pass over facts in files already written.
constexpr std::string_view capture_tag = "NELVAR_CAPTURE ";
constexpr std::string_view stop_tag = "NELVAR_STOP ";

// Expects a line that parse_trc_line classed as a comment: the character after the leading space
// is stepped over without a check.
std::string_view comment_text(std::string_view line)
{
    scan::Cursor c(line);
    c.skip_space();
    ++c.p; // ';'
    return c.rest();
}

// Version 1.0 lines have no direction, nor 2.x lines whose columns leave out 'd'.
bool says_direction(const TrcLayout& layout)
{
    if (layout.version == TrcVersion::v1_0)
        return false;
    // The column list counts only for 2.0 and 2.1; versions other than these and 1.0 are taken to
    // say the direction.
    if (layout.version != TrcVersion::v2_0 && layout.version != TrcVersion::v2_1)
        return true;
    for (std::uint8_t i = 0; i < layout.column_count; ++i)
        if (layout.columns[i] == 'd')
            return true;
    return false;
}

// Each line is parsed into record_ by the layout the keyword lines have set so far, then handed on
// by kind: frames, markers and error frames get a trace time from time_of() and go through tally_,
// while capture facts and stop reasons go straight to sink_. The time zero outlives begin_file(),
// which is how several files share one time axis.
class TrcReader final : public LineTraceReader<TrcReader> {
public:
    explicit TrcReader(TraceSink& sink) : sink_(&sink), tally_(sink) {}

    // Clears only what belongs to one file. zero_ns_ and zero_known_ stay, so a later file is
    // placed against the first start time; without a start of its own, its offsets count from time
    // zero directly.
    void begin_file() override
    {
        first_line_ = true;
        header_ = TrcHeader{};
        in_bus_table_ = false;
        file_offset_ns_ = 0;
        file_before_zero_ns_ = 0;
    }

    std::unique_ptr<TraceReader> resume(TraceSink& sink, std::uint64_t) const override
    {
        // The copy takes over the header and time base, so it can read lines without seeing the
        // file's beginning again. Both sink_ and tally_ must be redirected, or part of what it
        // reads would still reach the old sink.
        auto copy = std::make_unique<TrcReader>(*this);
        copy->sink_ = &sink;
        copy->tally_.rebind(sink);
        return copy;
    }

    std::string resume_state() const override
    {
        std::string state = line_state();
        add_state(state, static_cast<std::uint64_t>(header_.layout.version));
        state.append(header_.layout.columns, header_.layout.column_count);
        // The H and Z flags tell a start time of 0 that was read from one not met yet; the numbers
        // alone would look the same.
        state += header_.has_start ? 'H' : '-';
        add_state(state, static_cast<std::uint64_t>(header_.start_unix_ns));
        add_state(state, static_cast<std::uint64_t>(zero_ns_));
        add_state(state, file_offset_ns_);
        add_state(state, file_before_zero_ns_);
        state += zero_known_ ? 'Z' : '-';
        state += in_bus_table_ ? 'B' : '-';
        return state;
    }

private:
    friend LineReader<TrcReader>;

    bool line(std::string_view text)
    {
        skip_byte_order_mark(text);
        switch (parse_trc_line(text, header_.layout, record_)) {
        case TrcLine::blank:
            return true;
        case TrcLine::keyword:
            keyword(text);
            return true;
        case TrcLine::comment:
            comment(text);
            return true;
        case TrcLine::malformed:
            ++summary_.unreadable;
            return true;
        case TrcLine::error_frame:
            error_frame();
            return true;
        case TrcLine::status:
            summary_.skip("status lines");
            return true;
        case TrcLine::error_counter:
            summary_.skip("error counter lines");
            return true;
        case TrcLine::event:
            summary_.skip("event lines");
            return true;
        case TrcLine::other_type:
            other_types_.skip(record_.type, summary_);
            return true;
        case TrcLine::marker: {
            std::uint64_t ns = 0;
            if (time_of(record_.offset_ns, ns))
                tally_.marker(record_.marker, ns, summary_);
            return true;
        }
        case TrcLine::frame:
            break;
        }
        if (record_.bus > trace_bus_count) {
            FrameTally::skip_numbered(summary_, "frames on channel", record_.bus);
            return true;
        }
        // Channels in the file count from 1, and 0 stands for the first bus too: 0 and 1 give
        // index 0, 2 gives index 1.
        record_.frame.bus = static_cast<std::uint8_t>(record_.bus == 0 ? 0 : record_.bus - 1);
        std::uint64_t ns = 0;
        // time_of() has already counted the frame as skipped, so reading just goes on.
        if (!time_of(record_.offset_ns, ns))
            return true;
        if (!says_direction(header_.layout))
            summary_.directions_unknown = true;
        // A refused frame is the one outcome that returns false; skipped and malformed lines
        // return true, so one bad line does not end the reading.
        if (!tally_.frame(record_.frame, ns, summary_)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    void error_frame()
    {
        if (record_.bus > trace_bus_count) {
            FrameTally::skip_numbered(summary_, "error frames on channel", record_.bus);
            return;
        }
        ErrorFrameEvent event;
        // Same mapping as for frames: channels 0 and 1 both become bus 0. The time is not stored
        // in the event here but passed to tally_ beside it.
        event.bus = static_cast<std::uint8_t>(record_.bus == 0 ? 0 : record_.bus - 1);
        event.tx = record_.frame.is_tx();
        error_from_trc(record_.error, record_.error_bytes, event);
        std::uint64_t ns = 0;
        if (time_of(record_.offset_ns, ns))
            tally_.error_frame(event, ns, summary_);
    }

    // The trace time of an offset of this file; false (counted) before the first file's start.
    bool time_of(std::uint64_t offset_ns, std::uint64_t& ns)
    {
        // The test comes first because the subtraction below is unsigned and would wrap. With a
        // file that starts 2 s before time zero, an offset of 0.5 s is skipped and one of 3 s
        // becomes 1 s; with a file that starts 10 s after it, 3 s becomes 13 s.
        if (offset_ns < file_before_zero_ns_) {
            summary_.skip("frames timed before the first file's start");
            return false;
        }
        ns = offset_ns - file_before_zero_ns_ + file_offset_ns_;
        return true;
    }

    void keyword(std::string_view text)
    {
        // Remembered before parsing so that the time base is set on the line that first gives a
        // start, not on each keyword after it. A second pass would convert the start from local
        // time to UTC again and shift the file.
        const bool had_start = header_.has_start;
        if (!parse_trc_keyword(text, header_)) {
            // Keywords of later versions are comments to this reader; a known one with a bad value is not.
            scan::Cursor c(text);
            // Steps over the leading space and the two characters ";$", then keeps what stands
            // before '=': ";$COLUMNS=..." gives COLUMNS. A line without '=' is compared whole.
            c.skip_space();
            std::string_view name(c.p + 2, c.left() - 2);
            name = name.substr(0, name.find('='));
            if (name == "FILEVERSION" || name == "STARTTIME" || name == "COLUMNS")
                ++summary_.unreadable;
            return;
        }
        ++summary_.recognised;
        if (header_.has_start && !had_start) {
            // Local time of day; the day 1970-01-01 00:00 itself is what a writer without a start gives.
            if (header_.start_unix_ns != 0)
                header_.start_unix_ns = unix_from_local_ns(header_.start_unix_ns);
            // The first start time met becomes time zero for the whole trace, and later files are
            // measured from it. A flag is needed because 0 is itself a possible start.
            if (!zero_known_) {
                zero_known_ = true;
                zero_ns_ = header_.start_unix_ns;
                summary_.start_unix_ns = zero_ns_;
            } else if (header_.start_unix_ns >= zero_ns_) {
                file_offset_ns_ = static_cast<std::uint64_t>(header_.start_unix_ns - zero_ns_);
            } else {
                file_before_zero_ns_ = static_cast<std::uint64_t>(zero_ns_ - header_.start_unix_ns);
            }
        }
    }

    void comment(std::string_view line)
    {
        const std::string_view text = comment_text(line);
        // A ruler closes the bus table, so that later comments which happen to look like a bus row
        // are not read as names.
        if (text.substr(0, 3) == "---") {
            in_bus_table_ = false;
            return;
        }
        if (text.substr(0, capture_tag.size()) == capture_tag) {
            // Exactly two fields are accepted: "1 42" reports integrity and 42 dropped, while "2
            // 0" or "1 42 x" counts as unreadable. The fields are consumed left to right by the
            // condition, so its order matters. The limit keeps the cast to 32 bits lossless.
            scan::Cursor c(text.substr(capture_tag.size()));
            std::string_view integrity = c.field();
            std::uint64_t dropped = 0;
            if ((integrity == "0" || integrity == "1") &&
                scan::parse_decimal(c.field(), 0xFFFFFFFF, dropped) && c.field().empty()) {
                sink_->capture(integrity == "1", static_cast<std::uint32_t>(dropped));
                ++summary_.recognised;
            } else {
                ++summary_.unreadable;
            }
            return;
        }
        // A tag with no reason behind it is not a stop; it falls through and is treated like an
        // ordinary comment.
        if (text.substr(0, stop_tag.size()) == stop_tag && text.size() > stop_tag.size()) {
            sink_->stop(text.substr(stop_tag.size()));
            return;
        }
        scan::Cursor c(text);
        if (c.field() == "Bus" && c.field() == "Name") {
            in_bus_table_ = true;
            return;
        }
        std::uint32_t bus = 0;
        std::string_view name;
        // Rows count only inside the table. The lower bound keeps bus - 1 from wrapping for a row
        // numbered 0, and a bus that already has a name keeps it, so the first table to name it
        // wins.
        if (in_bus_table_ && parse_trc_bus_line(line, bus, name) && bus >= 1 && bus <= trace_bus_count &&
            names_[bus - 1].empty())
            names_[bus - 1] = std::string(name.substr(0, 64));
    }

    // A pointer rather than a reference, so that resume() can aim a copy at another sink.
    TraceSink* sink_;
    FrameTally tally_;
    TrcHeader header_;
    // Refilled for each line and read by line() and error_frame(); its contents hold only until
    // the next line is parsed.
    TrcRecord record_;
    NamedSkips other_types_{"lines of type ", "lines of other types", named_types, 16};
    std::int64_t zero_ns_ = 0;              // the first file's start time
    std::uint64_t file_offset_ns_ = 0;      // this file's start after the first file's
    std::uint64_t file_before_zero_ns_ = 0; // or before it
    bool zero_known_ = false;
    bool in_bus_table_ = false;
};

// Message lines are formed directly in the buffer: room() gives the space, a put_trc function
// returns the end of what it wrote, and commit() takes the line over. Frames, markers and error
// frames share one running number, raised only after the commit, so a call that throws uses up no
// number and leaves no line.
class TrcWriter final : public TraceWriter {
public:
    TrcWriter(TraceOutput& output, const WriterSettings& settings, const BusNaming* names)
        : buffer_(output, trc_max_line), settings_(settings), names_(names)
    {
        if (settings.tick_hz == 0)
            throw std::runtime_error("Timestamp rate must be positive");
        // The start is local time of day, as other TRC tools write and read it; frame times count
        // from it.
        start_ns_ =
            settings.start_unix_ns > 0 ? local_from_unix_ns(settings.start_unix_ns) : settings.start_unix_ns;
    }

    void begin() override
    {
        // The table is written before the first frame is read: it lists the first three buses.
        std::array<std::string, listed_buses> names;
        // These views point into the strings of names, which must therefore live until
        // trc_header() has returned.
        std::array<std::string_view, listed_buses> views;
        for (std::uint32_t b = 0; b < listed_buses; ++b) {
            names[b] = writable_bus_name(names_, b, 64);
            views[b] = names[b];
        }
        buffer_.append(trc_header(start_ns_, views, settings_.role == TraceRole::Recording));
    }

    void frame(const Frame& frame) override
    {
        char* room = buffer_.room();
        // The last argument tells the buffer that this line is a frame; markers and error frames
        // pass false, which keeps them out of written_frames().
        buffer_.commit(put_trc_frame(room, number_ + 1, offset(frame.time), frame), true);
        ++number_;
    }

    std::uint64_t frame_size(const Frame& frame) override
    {
        // Forms the very line frame() would write next, with the same number, but in a scratch
        // array and without raising number_. The answer holds for the next line only, since the
        // number is part of the text.
        char line[trc_max_line];
        return static_cast<std::uint64_t>(put_trc_frame(line, number_ + 1, offset(frame.time), frame) - line);
    }

    void marker(const MarkerEvent& event) override
    {
        char* room = buffer_.room();
        buffer_.commit(put_trc_marker(room, number_ + 1, offset(event.time), event.number), false);
        ++number_;
    }

    void error_frame(const ErrorFrameEvent& event) override
    {
        char* room = buffer_.room();
        buffer_.commit(put_trc_error(room, number_ + 1, offset(event.time), event), false);
        ++number_;
    }

    void capture(bool integrity, std::uint32_t dropped) override
    {
        // Gives the form the reader's comment() demands, for example "1 42" after the tag:
        // integrity held, 42 frames dropped.
        comment(std::string(capture_tag) + (integrity ? "1 " : "0 ") + std::to_string(dropped));
    }

    void stop(std::string_view reason) override
    {
        if (!reason.empty())
            comment(std::string(stop_tag).append(reason));
    }

    void note(std::string_view text) override { comment(text); }

    void flush() override { buffer_.flush(); }
    // Nothing trails the last line and no header total needs patching, so this also works on an
    // output that cannot be repositioned.
    void finish() override { buffer_.flush(); }

    std::uint64_t size() const override { return buffer_.size(); }
    std::uint64_t written_bytes() const override { return buffer_.written_bytes(); }
    std::uint64_t written_frames() const override { return buffer_.written_frames(); }

private:
    // At 4000 ticks per second one tick is 250,000 ns, so 5 ticks give 1,250,000.
    std::uint64_t offset(std::uint64_t ticks) const { return ticks_to_ns(ticks, settings_.tick_hz); }

    void comment(std::string_view text)
    {
        std::string line;
        append_trc_comment(line, text);
        // Appended as a finished string instead of through room(), because the length of a
        // comment's text is up to the caller. Comments take no message number.
        buffer_.append(line);
    }

    LineBuffer buffer_;
    WriterSettings settings_;
    // Not owned, and null for writers from make_writer(). Only begin() uses it, so it must live at
    // least until then.
    const BusNaming* names_;
    // An unknown start stays 0 without a zone shift; the reader's keyword() likewise leaves a
    // start of 0 unconverted.
    std::int64_t start_ns_ = 0; // the start time written in the header
    std::uint64_t number_ = 0;  // message lines written
};

std::unique_ptr<TraceReader> make_reader(TraceSink& sink)
{
    return std::make_unique<TrcReader>(sink);
}

std::unique_ptr<TraceWriter> make_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<TrcWriter>(output, settings, nullptr);
}

bool recording_part(std::string_view head)
{
    // The version line must stand at the very first byte, with its CR LF, and head must reach far
    // enough to include the recording mark; a shorter head gives false.
    constexpr std::string_view version = ";$FILEVERSION=2.1\r\n";
    return head.substr(0, version.size()) == version &&
           head.find(std::string(trc_recording_mark) + "\r\n") != std::string_view::npos;
}

constexpr std::array<std::string_view, 1> extensions = {".trc"};

} // namespace

std::unique_ptr<TraceWriter> make_trc_writer(TraceOutput& output, const WriterSettings& settings,
                                             const BusNaming* names)
{
    return std::make_unique<TrcWriter>(output, settings, names);
}

const TraceFormat& trc_format()
{
    // Built on the first call and shared by all later ones, so the returned reference stays valid
    // while the program runs.
    static const TraceFormat format{
        .name = "TRC",
        .extensions = extensions,
        .filter = "PCAN trace (*.trc)",
        .carries = CarriesCan | CarriesCanFd | CarriesMarkers | CarriesCapture | CarriesErrorFrames,
        .binary = false,
        .records = true,
        .make_reader = make_reader,
        .make_writer = make_writer,
        .recording_part = recording_part,
        .error_frame_kept = trc_error_kept,
        .record_end = line_record_end,
    };
    return format;
}

} // namespace tvr
