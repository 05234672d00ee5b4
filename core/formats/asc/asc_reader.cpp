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
//   date Tue Dec 22 04:32:04.000 pm 2026                   ignored
//   base dec timestamps relative                          decimal ids and bytes; times add up
//   Begin Triggerblock ... / End TriggerBlock             ignored
//   0.000000 Start of measurement                         ignored
//   0.0049 1  123  Rx d 8 01 .. 08  Length = 240000 ...   trailing fields ignored
//   0.0050 CANFD 1 Rx 1A0 EngineData 1 0 9 12 ...          a symbolic name may follow the id;
//                                                         a flags word without 0x1000 is classic CAN
//   2.501000 1 ErrorFrame ...                             a CAN error frame on channel 1 (this
//   2.501000 CANFD 1 Rx ErrorFrame ...                    program writes the first form); trailing
//                                                         fields (error codes, flags) are ignored
// Any other "//" line is a comment. Everything else is skipped and counted.
#include "core/formats/asc/asc_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace tvr {

namespace {

// Longer unfinished lines carried between blocks are not ASC; they are skipped instead of grown.
constexpr std::size_t max_carried_line = 64 * 1024;

constexpr std::uint64_t ns_per_s = 1'000'000'000;

// Spaces, tabs and the other control characters separate fields.
inline bool is_space(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Splits a line into whitespace-separated fields on demand.
struct Fields {
    std::string_view rest;

    std::string_view next()
    {
        const char* p = rest.data();
        const char* end = p + rest.size();
        while (p < end && is_space(*p))
            ++p;
        const char* q = p;
        while (q < end && !is_space(*q))
            ++q;
        rest = std::string_view(q, static_cast<std::size_t>(end - q));
        return std::string_view(p, static_cast<std::size_t>(q - p));
    }
};

// Digit values for bases 16 and 10; 0xFF marks a character that is no digit.
struct DigitTable {
    unsigned char hex[256];
    constexpr DigitTable() : hex{}
    {
        for (int c = 0; c < 256; ++c)
            hex[c] = 0xFF;
        for (int c = '0'; c <= '9'; ++c)
            hex[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            hex[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            hex[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
constexpr DigitTable digits;

inline int hex_digit(char c)
{
    unsigned char d = digits.hex[static_cast<unsigned char>(c)];
    return d == 0xFF ? -1 : d;
}

// An unsigned number of at most `max`, in base 16 or 10; the whole field must be digits.
bool parse_number(std::string_view s, bool hex, std::uint64_t max, std::uint64_t& value)
{
    if (s.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        int d = hex_digit(c);
        if (d < 0 || (!hex && d > 9))
            return false;
        v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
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

// Seconds with an optional fraction, to nanoseconds; digits past the ninth decimal are dropped.
bool parse_seconds(std::string_view s, std::uint64_t& ns)
{
    std::size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return false;
    std::uint64_t seconds = 0;
    // Keeps seconds * 1e9 inside 64 bits (about 584 years).
    if (!whole.empty() && !parse_number(whole, false, 18'000'000'000ull, seconds))
        return false;
    std::uint64_t frac = 0;
    std::uint64_t scale = ns_per_s;
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return false;
        if (scale > 1) {
            scale /= 10;
            frac += static_cast<std::uint64_t>(c - '0') * scale;
        }
    }
    ns = seconds * ns_per_s + frac;
    return true;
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

bool parse_direction(std::string_view s, Frame& frame)
{
    if (s == "Tx") {
        frame.flags |= Tx;
        frame.tx = true;
        return true;
    }
    return s == "Rx";
}

// Channel 1..3 of a CAN line is bus 0..2.
bool parse_channel(std::string_view s, Frame& frame)
{
    std::uint8_t channel = 0;
    if (!parse_as(s, false, 3, channel) || channel == 0)
        return false;
    frame.bus = static_cast<std::uint8_t>(channel - 1);
    return true;
}

// `strict`: every byte has both its digits (a torn last line may end in half a byte), which decimal
// bytes cannot show.
bool parse_payload(Fields& fields, bool decimal, Frame& frame, unsigned count, bool strict)
{
    if (decimal) {
        if (strict && count > 0)
            return false;
        for (unsigned i = 0; i < count; ++i) {
            std::string_view b = fields.next();
            if (b.size() > 3 || !parse_as(b, false, 255, frame.data[i]))
                return false;
        }
        return true;
    }
    // Hexadecimal bytes of one or two digits: the common case, read without splitting fields.
    const char* p = fields.rest.data();
    const char* end = p + fields.rest.size();
    for (unsigned i = 0; i < count; ++i) {
        // The form every writer uses: one space, two digits.
        if (end - p >= 3 && p[0] == ' ' && (end - p == 3 || is_space(p[3]))) {
            unsigned char high = digits.hex[static_cast<unsigned char>(p[1])];
            unsigned char low = digits.hex[static_cast<unsigned char>(p[2])];
            if ((high | low) < 16) {
                frame.data[i] = static_cast<std::uint8_t>(high * 16 + low);
                p += 3;
                continue;
            }
        }
        while (p < end && is_space(*p))
            ++p;
        if (p == end)
            return false;
        int high = hex_digit(*p++);
        if (high < 0)
            return false;
        unsigned value = static_cast<unsigned>(high);
        if (p < end && !is_space(*p)) {
            int low = hex_digit(*p++);
            if (low < 0 || (p < end && !is_space(*p)))
                return false;
            value = value * 16 + static_cast<unsigned>(low);
        } else if (strict) {
            return false;
        }
        frame.data[i] = static_cast<std::uint8_t>(value);
    }
    fields.rest = std::string_view(p, static_cast<std::size_t>(end - p));
    return true;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Classic lines: a DLC of 9 to F (written by some tools) carries 8 bytes.
bool parse_can(std::string_view rest, bool decimal, Frame& frame, bool strict)
{
    Fields f{rest};
    if (!parse_channel(f.next(), frame) || !parse_id(f.next(), decimal, frame) ||
        !parse_direction(f.next(), frame))
        return false;
    std::string_view kind = f.next();
    if (kind == "r") {
        frame.flags |= RTR;
        // Older writers give no length for a remote request; then other fields or nothing follow.
        std::uint8_t dlc = 0;
        if (parse_as(f.next(), true, 15, dlc))
            frame.length = std::min<std::uint8_t>(dlc, 8);
        else if (strict)
            return false; // the length may be what was cut off
    } else if (kind == "d") {
        std::uint8_t dlc = 0;
        if (!parse_as(f.next(), true, 15, dlc))
            return false;
        frame.length = std::min<std::uint8_t>(dlc, 8);
        if (!parse_payload(f, decimal, frame, frame.length, strict))
            return false;
    } else {
        return false;
    }
    return valid(frame);
}

bool parse_can_fd(std::string_view rest, bool decimal, Frame& frame, bool strict)
{
    Fields f{rest};
    frame.flags = FD;
    if (!parse_channel(f.next(), frame) || !parse_direction(f.next(), frame) ||
        !parse_id(f.next(), decimal, frame))
        return false;
    std::string_view brs = f.next();
    if (brs != "0" && brs != "1")
        brs = f.next(); // a symbolic message name sits between the id and BRS
    std::string_view esi = f.next();
    if ((brs != "0" && brs != "1") || (esi != "0" && esi != "1"))
        return false;
    std::uint8_t dlc = 0;
    if (!parse_as(f.next(), true, 15, dlc) || !parse_as(f.next(), false, 64, frame.length) ||
        !parse_payload(f, decimal, frame, frame.length, strict))
        return false;
    if (brs == "1")
        frame.flags |= BRS;
    if (esi == "1")
        frame.flags |= ESI;
    // Message duration and bit count, then the flags word; without its FD bit the frame is classic.
    f.next();
    f.next();
    std::uint32_t word = 0;
    const bool has_word = parse_as(f.next(), true, 0xFFFFFFFF, word);
    // A torn line may end inside the flags word; a field after it shows that the word is whole.
    if (strict && (!has_word || f.next().empty()))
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
    Fields f{rest};
    frame.flags = LIN;
    std::uint32_t status = 0;
    if (!parse_seconds(f.next(), ns) || !parse_as(f.next(), false, 1, frame.bus) ||
        !parse_as(f.next(), true, 63, frame.id) || !parse_as(f.next(), true, 0xFFFFFFFF, status) ||
        !parse_as(f.next(), false, 8, frame.length) || !parse_payload(f, false, frame, frame.length, strict))
        return false;
    frame.pid = static_cast<std::uint8_t>(status);
    frame.checksum = static_cast<std::uint8_t>(status >> 8);
    frame.checksum_type = static_cast<std::uint8_t>(status >> 16);
    frame.errors = static_cast<std::uint8_t>(status >> 24);
    return valid(frame);
}

} // namespace

AscReader::AscReader(TraceSink& sink) : sink_(&sink) {}

std::unique_ptr<TraceReader> AscReader::resume(TraceSink& sink) const
{
    auto copy = std::make_unique<AscReader>(*this);
    copy->sink_ = &sink;
    copy->tally_.rebind(sink);
    return copy;
}

std::string AscReader::resume_state() const
{
    // Relative times make every line's time depend on the one before: each cut has its own state.
    std::string state;
    state += delimiter_ == 0 ? '0' : delimiter_;
    state += decimal_ ? 'D' : '-';
    state += relative_ ? 'R' : '-';
    state += stopped_ ? 'S' : '-';
    state += carry_too_long_ ? 'L' : '-';
    add_state(state, relative_base_);
    state += head_;
    state += '\x1f';
    state += carry_;
    return state;
}

void AscReader::begin_file()
{
    end_file();
    decimal_ = false;
    relative_ = false;
    relative_base_ = 0;
}

void AscReader::end_file()
{
    if (delimiter_ == 0 && !head_.empty()) {
        // No line end to tell by: one line, or lines ended by a lone CR only at the very end.
        start_lines(head_.find('\r') != std::string::npos ? '\r' : '\n', {});
    }
    if (carry_too_long_) {
        ++summary_.unreadable;
    } else if (!carry_.empty() && !stopped_) {
        // Every line this program writes ends in CR LF: one without is the torn end of a write that
        // was cut short. It counts only when it is complete; else it is left out and reported.
        std::string last = std::move(carry_);
        const std::uint64_t unreadable = summary_.unreadable;
        strict_ = true;
        line(last);
        strict_ = false;
        if (summary_.unreadable != unreadable) {
            summary_.unreadable = unreadable;
            summary_.end_cut = true;
        }
    }
    carry_.clear();
    carry_too_long_ = false;
    head_.clear();
    delimiter_ = 0;
}

bool AscReader::feed(std::string_view text)
{
    if (stopped_)
        return false;
    if (delimiter_ != 0)
        return feed_lines(text);
    if (text.empty())
        return true;
    // The start of a file waits until its first line end shows which one the file uses; only that
    // start is kept aside, never a whole block.
    if (!head_.empty() && head_.back() == '\r') // the first line end came at the end of the last block
        return start_lines(text[0] == '\n' ? '\n' : '\r', text);
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || (text[end] == '\r' && end + 1 == text.size())) {
        if (head_.size() + text.size() <= max_carried_line) {
            head_.append(text);
            return true;
        }
        return start_lines('\n', text);
    }
    return start_lines(text[end] == '\r' && text[end + 1] != '\n' ? '\r' : '\n', text);
}

bool AscReader::start_lines(char delimiter, std::string_view rest)
{
    delimiter_ = delimiter;
    std::string head = std::move(head_);
    head_.clear();
    // A byte-order mark some editors put before the header.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (head.empty()) {
        if (rest.substr(0, bom.size()) == bom)
            rest.remove_prefix(bom.size());
        return feed_lines(rest);
    }
    head.append(rest); // at most a short start and one block
    std::string_view text = head;
    if (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    return feed_lines(text);
}

bool AscReader::feed_lines(std::string_view text)
{
    while (!text.empty() && !stopped_) {
        const void* nl = std::memchr(text.data(), delimiter_, text.size());
        if (!nl) {
            if (carry_too_long_ || carry_.size() + text.size() > max_carried_line) {
                carry_too_long_ = true;
                carry_.clear();
            } else {
                carry_.append(text);
            }
            return true;
        }
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
        if (carry_too_long_) {
            ++summary_.unreadable;
            carry_too_long_ = false;
        } else if (!carry_.empty()) {
            carry_.append(text.substr(0, n));
            std::string whole = std::move(carry_);
            carry_.clear();
            line(whole);
        } else {
            line(text.substr(0, n));
        }
        text.remove_prefix(n + 1);
    }
    return !stopped_;
}

void AscReader::line(std::string_view text)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start]))
        ++start;
    text.remove_prefix(start);
    if (text.empty())
        return;
    bool understood = false;
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
        understood = nelvar_line(text);
    else if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')
        understood = timed_line(text);
    else
        understood = header_line(text);
    if (!understood && !stopped_)
        ++summary_.unreadable;
}

bool AscReader::header_line(std::string_view text)
{
    Fields f{text};
    std::string_view word = f.next();
    if (word == "date" || word == "no" || word == "internal") {
        // Only the header's own wording counts as ASC: "no internal events logged", "internal events
        // logged", a date; any line starting with such a word passes.
        const std::string_view next = f.next();
        if (word == "date" ? !next.empty() : next == (word == "no" ? "internal" : "events"))
            ++summary_.recognised;
        return true;
    }
    if (word == "Begin" || word == "End") {
        const bool block = iequals(f.next(), "triggerblock");
        summary_.recognised += block ? 1 : 0;
        return block;
    }
    if (word != "base")
        return false;
    std::string_view base = f.next();
    if (base != "hex" && base != "dec")
        return false;
    std::string_view timestamps = f.next();
    std::string_view mode = f.next();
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
    Fields f{text};
    std::uint64_t ns = 0;
    if (!parse_seconds(f.next(), ns))
        return false;
    if (relative_) {
        if (ns > UINT64_MAX - relative_base_)
            return false;
        ns += relative_base_;
        relative_base_ = ns;
    }
    Fields peek = f;
    std::string_view kind = peek.next();
    if (kind == "CANFD") {
        Fields fd = peek;
        const std::string_view channel = fd.next();
        fd.next(); // the direction
        if (fd.next() == "ErrorFrame")
            return error_frame_line(channel, ns);
        return can_fd_line(peek.rest, ns);
    }
    if (Fields error = peek; error.next() == "ErrorFrame")
        return error_frame_line(kind, ns);
    if (kind == "Start")
        return peek.next() == "of" && peek.next() == "measurement";
    return can_line(f.rest, ns);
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
    tally_.error_frame(event, ns, summary_);
    return true;
}

bool AscReader::nelvar_line(std::string_view text)
{
    Fields f{text.substr(2)};
    std::string_view tag = f.next();
    if (tag.substr(0, 7) != "NELVAR_")
        return true; // a comment
    if (tag == "NELVAR_LIN")
        return lin_line(f.rest);
    if (tag == "NELVAR_MARKER") {
        std::uint64_t ns = 0;
        std::uint32_t number = 0;
        if (!parse_seconds(f.next(), ns) || !parse_as(f.next(), false, 3, number) || number == 0 ||
            !f.next().empty())
            return false;
        tally_.marker(number, ns, summary_);
        return true;
    }
    // A torn capture or stop line would give a wrong count or a cut reason.
    if (strict_ && (tag == "NELVAR_CAPTURE" || tag == "NELVAR_STOP"))
        return false;
    if (tag == "NELVAR_CAPTURE") {
        std::string_view integrity = f.next();
        std::uint32_t dropped = 0;
        if ((integrity != "0" && integrity != "1") || !parse_as(f.next(), false, 0xFFFFFFFF, dropped) ||
            !f.next().empty())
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
    if (!tally_.frame(frame, ns, summary_))
        stopped_ = true; // a valid frame past the limit
    return true;
}

} // namespace tvr
