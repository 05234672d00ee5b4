// The line grammar of the ASC reader.
//
// Lines this program writes (fields separated by one space, every line ends in "\r\n"):
//   base hex timestamps absolute                          number base and timestamp mode
//   no internal events logged
//   // NELVAR_CAPTURE 1 0                                 integrity, device-side loss
//   // NELVAR_STOP Host receive queue full; capture stopped
//   // NELVAR_MARKER 1.000000 2                           seconds, mark number
//   // NELVAR_LIN 24.691250 0 3c 27d3c 8 01 02 ...        seconds, bus, id, LIN status word, length, bytes
//   12.345000 2 18FEF100x Tx d 8 11 22 33 44 55 66 77 88  seconds, channel (bus + 1), id, dir, d/r, length
//   1.000000 1 7DF Rx r 8                                 remote request of 8 bytes
//   123.456000 CANFD 1 Rx 1A0 1 0 9 12 00 .. 0B 0 0 3000 0 0 0 0 0
//                     channel, dir, id, BRS, ESI, DLC, length, bytes, duration, bits, flags word, ...
// Lines other tools write as well (any run of spaces or tabs between fields):
//   date Tue Dec 22 04:32:04.000 pm 2026                  the wall-clock start (asc_date.h), local
//   Begin Triggerblock Tue Dec 22 04:32:04.000 pm 2026    time; a trigger block's date counts over it
//   base dec timestamps relative                          decimal ids and bytes; times add up
//   Begin Triggerblock / End TriggerBlock                 ignored
//   0.000000 Start of measurement                         ignored
//   0.001088 CAN 1 Status:chip status error active        skipped: "status lines"
//   1.001234 1 Statistic: D 0 R 0 XD 0 XR 0 E 0 ...       skipped: "statistics lines"
//   10.000000 1 J1939TP FEE3p 6 0 0 - Rx d 23 ...         skipped: "J1939TP lines" (transport
//                                                         messages whose frames are logged as well)
//   0.0049 1  123  Rx d 8 01 .. 08  Length = 240000 ...   trailing fields ignored
//   0.0050 CANFD 1 Rx 1A0 EngineData 1 0 9 12 ...          a symbolic name may follow the id;
//                                                         a flags word without 0x1000 is classic CAN
//   2.501000 1 ErrorFrame ...                             a CAN error frame on channel 1 (this
//   2.501000 CANFD 1 Rx ErrorFrame ...                    program writes the first form); trailing
//                                                         fields (error codes, flags) are ignored
// Any other "//" line is a comment. Everything else is skipped and counted.
#include "core/formats/asc/asc_reader.h"

#include "core/formats/asc/asc_date.h"
#include "core/formats/local_zone.h"
#include "core/formats/text/text_scan.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

namespace tvr {

namespace {

using scan::Cursor;

// An unsigned number of at most `max`, in base 16 or 10; the whole field must be digits.
bool parse_number(std::string_view s, bool hex, std::uint64_t max, std::uint64_t& value)
{
    if (s.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        const unsigned d = scan::hex_value(c);
        if (d > (hex ? 15u : 9u))
            return false;
        v = v * (hex ? 16 : 10) + d;
        if (v > max)
            return false;
    }
    value = v;
    return true;
}

template <typename T> bool parse_as(std::string_view s, bool hex, std::uint64_t max, T& out)
{
    std::uint64_t v = 0;
    if (!parse_number(s, hex, max, v))
        return false;
    out = static_cast<T>(v);
    return true;
}

// Seconds with an optional fraction, to nanoseconds; digits past the ninth decimal are dropped. The
// whole part is kept below 18e9 s, so that the nanoseconds fit in 64 bits (about 584 years).
bool parse_seconds(std::string_view s, std::uint64_t& ns)
{
    return scan::parse_fixed(s, 9, 18'000'000'000ull, ns);
}

// "123", "18FEF100x": the identifier and whether it is extended.
bool parse_id(std::string_view s, bool decimal, Frame& frame)
{
    if (!s.empty() && (s.back() == 'x' || s.back() == 'X')) {
        frame.flags |= Extended;
        s.remove_suffix(1);
    }
    return parse_as(s, !decimal, 0x1FFFFFFF, frame.id);
}

// Channel 1..64 of a CAN line is bus 0..63.
bool parse_channel(std::string_view s, Frame& frame)
{
    std::uint8_t channel = 0;
    if (!parse_as(s, false, trace_bus_count, channel) || channel == 0)
        return false;
    frame.bus = static_cast<std::uint8_t>(channel - 1);
    return true;
}

// `strict`: every byte has both its digits (a torn last line may end in half a byte), which decimal
// bytes cannot show.
bool parse_payload(Cursor& fields, bool decimal, Frame& frame, unsigned count, bool strict)
{
    if (decimal) {
        if (strict && count > 0)
            return false;
        for (unsigned i = 0; i < count; ++i) {
            std::string_view b = fields.field();
            if (b.size() > 3 || !parse_as(b, false, 255, frame.data[i]))
                return false;
        }
        return true;
    }
    // Hexadecimal bytes of one or two digits. The form every writer uses (one space, two digits) is
    // read without splitting fields; any other byte field by field.
    const char* p = fields.p;
    const char* const end = fields.end;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t left = static_cast<std::size_t>(end - p);
        if (left >= 3 && p[0] == ' ' && (left == 3 || scan::is_space(p[3])) &&
            scan::hex_byte(p + 1, frame.data[i])) {
            p += 3;
            continue;
        }
        while (p < end && scan::is_space(*p))
            ++p;
        if (p == end)
            return false;
        unsigned value = scan::hex_value(*p++);
        if (value > 15)
            return false;
        if (p < end && !scan::is_space(*p)) {
            const unsigned low = scan::hex_value(*p++);
            if (low > 15 || (p < end && !scan::is_space(*p)))
                return false;
            value = value * 16 + low;
        } else if (strict) {
            return false;
        }
        frame.data[i] = static_cast<std::uint8_t>(value);
    }
    fields.p = p;
    return true;
}

// A classic DLC of 9 to F (written by some tools) carries 8 bytes; the frame keeps the code.
void set_length(Frame& frame, std::uint8_t dlc)
{
    frame.length = std::min<std::uint8_t>(dlc, 8);
    frame.dlc = dlc > 8 ? dlc : 0;
}

bool parse_can(std::string_view rest, bool decimal, Frame& frame, bool strict)
{
    Cursor f{rest};
    if (!parse_channel(f.field(), frame) || !parse_id(f.field(), decimal, frame) ||
        !scan::parse_direction(f.field(), frame))
        return false;
    std::string_view kind = f.field();
    if (kind == "r") {
        frame.flags |= RTR;
        // Older writers give no length for a remote request; then other fields or nothing follow.
        std::uint8_t dlc = 0;
        if (parse_as(f.field(), true, 15, dlc))
            set_length(frame, dlc);
        else if (strict)
            return false; // the length may be what was cut off
    } else if (kind == "d") {
        std::uint8_t dlc = 0;
        if (!parse_as(f.field(), true, 15, dlc))
            return false;
        set_length(frame, dlc);
        if (!parse_payload(f, decimal, frame, frame.length, strict))
            return false;
    } else {
        return false;
    }
    return valid(frame);
}

bool parse_can_fd(std::string_view rest, bool decimal, Frame& frame, bool strict)
{
    Cursor f{rest};
    frame.flags = FD;
    if (!parse_channel(f.field(), frame) || !scan::parse_direction(f.field(), frame) ||
        !parse_id(f.field(), decimal, frame))
        return false;
    std::string_view brs = f.field();
    if (brs != "0" && brs != "1")
        brs = f.field(); // a symbolic message name sits between the id and BRS
    std::string_view esi = f.field();
    if ((brs != "0" && brs != "1") || (esi != "0" && esi != "1"))
        return false;
    std::uint8_t dlc = 0;
    if (!parse_as(f.field(), true, 15, dlc) || !parse_as(f.field(), false, 64, frame.length) ||
        !parse_payload(f, decimal, frame, frame.length, strict))
        return false;
    if (brs == "1")
        frame.flags |= BRS;
    if (esi == "1")
        frame.flags |= ESI;
    // Message duration and bit count, then the flags word; without its FD bit the frame is classic.
    f.field();
    f.field();
    std::uint32_t word = 0;
    const bool has_word = parse_as(f.field(), true, 0xFFFFFFFF, word);
    // A torn line may end inside the flags word; a field after it shows that the word is whole.
    if (strict && (!has_word || f.field().empty()))
        return false;
    if (has_word && !(word & 0x1000)) {
        frame.flags &= static_cast<std::uint16_t>(~(FD | BRS | ESI));
        if (word & 0x10) {
            frame.flags |= RTR;
            frame.length = dlc;
        }
    }
    return valid(frame);
}

bool parse_lin(std::string_view rest, Frame& frame, std::uint64_t& ns, bool strict)
{
    Cursor f{rest};
    frame.flags = LIN;
    std::uint32_t status = 0;
    if (!parse_seconds(f.field(), ns) || !parse_as(f.field(), false, 1, frame.bus) ||
        !parse_as(f.field(), true, 63, frame.id) || !parse_as(f.field(), true, 0xFFFFFFFF, status) ||
        !parse_as(f.field(), false, 8, frame.length) || !parse_payload(f, false, frame, frame.length, strict))
        return false;
    frame.pid = static_cast<std::uint8_t>(status);
    frame.checksum = static_cast<std::uint8_t>(status >> 8);
    frame.checksum_type = static_cast<std::uint8_t>(status >> 16);
    frame.errors = static_cast<std::uint8_t>(status >> 24);
    return valid(frame);
}

// The kind of a timed line that holds no frame ("CAN 1 Status:...", "1 Statistic: ...", "J1939TP ...",
// each with or without the channel before it), or empty. `after` stands after `kind`.
std::string_view other_event(Cursor after, std::string_view kind)
{
    std::string_view next = after.field();
    std::uint64_t channel = 0;
    if (kind == "CAN" && scan::parse_decimal(next, 255, channel))
        return "status lines";
    if (!scan::parse_decimal(kind, 255, channel))
        next = kind;
    if (next == "Statistic:")
        return "statistics lines";
    if (next == "J1939TP")
        return "J1939TP lines";
    return {};
}

} // namespace

AscReader::AscReader(TraceSink& sink) : sink_(&sink) {}

std::unique_ptr<TraceReader> AscReader::resume(TraceSink& sink, std::uint64_t) const
{
    auto copy = std::make_unique<AscReader>(*this);
    copy->sink_ = &sink;
    copy->tally_.rebind(sink);
    return copy;
}

std::string AscReader::resume_state() const
{
    // Relative times make every line's time depend on the one before: each cut has its own state.
    std::string state = line_state();
    state += decimal_ ? 'D' : '-';
    state += relative_ ? 'R' : '-';
    add_state(state, relative_base_);
    add_state(state, static_cast<std::uint64_t>(zero_ns_));
    add_state(state, file_offset_ns_);
    add_state(state, file_before_zero_ns_);
    state += static_cast<char>('0' + dated_);
    state += timed_in_file_ ? 'T' : '-';
    return state;
}

void AscReader::begin_file()
{
    end_file();
    first_line_ = true;
    decimal_ = false;
    relative_ = false;
    relative_base_ = 0;
    ++file_;
    file_offset_ns_ = 0;
    file_before_zero_ns_ = 0;
    dated_ = 0;
    timed_in_file_ = false;
}

void AscReader::date(std::string_view text, bool block)
{
    // Only a date before the file's first timed line, and a trigger block's only once.
    std::int64_t local = 0;
    if (timed_in_file_ || dated_ == 2 || (!block && dated_ == 1) || !parse_asc_date(text, local))
        return;
    dated_ = block ? 2 : 1;
    const std::int64_t start = unix_from_local_ns(local);
    if (!zero_known_ || zero_file_ == file_) {
        zero_known_ = true;
        zero_file_ = file_;
        zero_ns_ = start;
        summary_.start_unix_ns = start;
    } else if (start >= zero_ns_) {
        file_offset_ns_ = static_cast<std::uint64_t>(start - zero_ns_);
        file_before_zero_ns_ = 0;
    } else {
        file_offset_ns_ = 0;
        file_before_zero_ns_ = static_cast<std::uint64_t>(zero_ns_ - start);
    }
}

bool AscReader::placed(std::uint64_t& ns)
{
    if (ns < file_before_zero_ns_) {
        summary_.skip("frames timed before the first file's start");
        return false;
    }
    ns -= file_before_zero_ns_;
    if (ns > UINT64_MAX - file_offset_ns_) {
        ++summary_.unreadable;
        return false;
    }
    ns += file_offset_ns_;
    return true;
}

bool AscReader::last_line(std::string_view text)
{
    // Every line this program writes ends in CR LF: one without is the torn end of a write that was
    // cut short. It counts only when it is complete; else it is left out and reported.
    const std::uint64_t unreadable = summary_.unreadable;
    strict_ = true;
    const bool go_on = line(text);
    strict_ = false;
    if (summary_.unreadable != unreadable) {
        summary_.unreadable = unreadable;
        summary_.end_cut = true;
    }
    return go_on;
}

bool AscReader::line(std::string_view text)
{
    skip_byte_order_mark(text);
    std::size_t start = 0;
    while (start < text.size() && scan::is_space(text[start]))
        ++start;
    text.remove_prefix(start);
    if (text.empty())
        return true;
    bool understood = false;
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
        understood = nelvar_line(text);
    else if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')
        understood = timed_line(text);
    else
        understood = header_line(text);
    if (!understood && !stopped_)
        ++summary_.unreadable;
    return !stopped_;
}

bool AscReader::header_line(std::string_view text)
{
    Cursor f{text};
    std::string_view word = f.field();
    if (word == "date" || word == "no" || word == "internal") {
        // Only the header's own wording counts as ASC: "no internal events logged", "internal events
        // logged", a date; any line starting with such a word passes.
        if (word == "date")
            date(f.rest(), false);
        const std::string_view next = f.field();
        if (word == "date" ? !next.empty() : next == (word == "no" ? "internal" : "events"))
            ++summary_.recognised;
        return true;
    }
    if (word == "Begin" || word == "End") {
        const bool block = scan::equals_ignoring_case(f.field(), "triggerblock");
        summary_.recognised += block ? 1 : 0;
        if (block && word == "Begin")
            date(f.rest(), true);
        return block;
    }
    if (word != "base")
        return false;
    std::string_view base = f.field();
    if (base != "hex" && base != "dec")
        return false;
    std::string_view timestamps = f.field();
    std::string_view mode = f.field();
    if (!timestamps.empty() && (timestamps != "timestamps" || (mode != "absolute" && mode != "relative")))
        return false;
    decimal_ = base == "dec";
    relative_ = mode == "relative";
    relative_base_ = 0;
    ++summary_.recognised;
    return true;
}

bool AscReader::timed_line(std::string_view text)
{
    Cursor f{text};
    std::uint64_t ns = 0;
    if (!parse_seconds(f.field(), ns))
        return false;
    if (relative_) {
        if (ns > UINT64_MAX - relative_base_)
            return false;
        ns += relative_base_;
        relative_base_ = ns;
    }
    timed_in_file_ = true;
    Cursor peek = f;
    std::string_view kind = peek.field();
    // CANalyzer's bus status, statistics and J1939 transport lines: nothing of them is a frame.
    if (const std::string_view skipped = other_event(peek, kind); !skipped.empty()) {
        summary_.skip(skipped);
        return true;
    }
    if (kind == "CANFD") {
        Cursor fd = peek;
        const std::string_view channel = fd.field();
        fd.field(); // the direction
        if (fd.field() == "ErrorFrame")
            return error_frame_line(channel, ns);
        return can_fd_line(peek.remaining(), ns);
    }
    if (Cursor error = peek; error.field() == "ErrorFrame")
        return error_frame_line(kind, ns);
    if (kind == "Start")
        return peek.field() == "of" && peek.field() == "measurement";
    return can_line(f.remaining(), ns);
}

bool AscReader::can_line(std::string_view rest, std::uint64_t ns)
{
    frame_ = Frame{};
    return keep(frame_, parse_can(rest, decimal_, frame_, strict_), ns);
}

bool AscReader::can_fd_line(std::string_view rest, std::uint64_t ns)
{
    frame_ = Frame{};
    return keep(frame_, parse_can_fd(rest, decimal_, frame_, strict_), ns);
}

bool AscReader::error_frame_line(std::string_view channel, std::uint64_t ns)
{
    Frame on{};
    if (!parse_channel(channel, on))
        return false;
    ErrorFrameEvent event; // the line tells no more than that a bus error was seen
    event.bus = on.bus;
    if (placed(ns))
        tally_.error_frame(event, ns, summary_);
    return true;
}

bool AscReader::nelvar_line(std::string_view text)
{
    Cursor f{text.substr(2)};
    std::string_view tag = f.field();
    if (tag.substr(0, 7) != "NELVAR_")
        return true; // a comment
    if (tag == "NELVAR_LIN")
        return lin_line(f.remaining());
    if (tag == "NELVAR_MARKER") {
        std::uint64_t ns = 0;
        std::uint32_t number = 0;
        if (!parse_seconds(f.field(), ns) || !parse_as(f.field(), false, 3, number) || number == 0 ||
            !f.field().empty())
            return false;
        if (placed(ns))
            tally_.marker(number, ns, summary_);
        return true;
    }
    // A torn capture or stop line would give a wrong count or a cut reason.
    if (strict_ && (tag == "NELVAR_CAPTURE" || tag == "NELVAR_STOP"))
        return false;
    if (tag == "NELVAR_CAPTURE") {
        std::string_view integrity = f.field();
        std::uint32_t dropped = 0;
        if ((integrity != "0" && integrity != "1") || !parse_as(f.field(), false, 0xFFFFFFFF, dropped) ||
            !f.field().empty())
            return false;
        sink_->capture(integrity == "1", dropped);
        ++summary_.recognised;
        return true;
    }
    if (tag == "NELVAR_STOP") {
        // The reason is kept exactly as written, inner spaces included.
        constexpr std::string_view prefix = "// NELVAR_STOP ";
        if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
            return false;
        sink_->stop(text.substr(prefix.size()));
        ++summary_.recognised;
        return true;
    }
    return true; // a tag of a later version: a comment to this reader
}

bool AscReader::lin_line(std::string_view rest)
{
    frame_ = Frame{};
    std::uint64_t ns = 0;
    bool parsed = parse_lin(rest, frame_, ns, strict_);
    return keep(frame_, parsed, ns);
}

bool AscReader::keep(Frame& frame, bool parsed, std::uint64_t ns)
{
    if (!parsed)
        return false;
    if (!placed(ns))
        return true;
    if (!tally_.frame(frame, ns, summary_))
        stopped_ = true; // a valid frame past the limit
    return true;
}

} // namespace tvr
