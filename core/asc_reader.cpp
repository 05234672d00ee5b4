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
// Any other "//" line is a comment. Everything else is skipped and counted.
#include "core/asc_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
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

bool parse_payload(Fields& fields, bool decimal, Frame& frame, unsigned count)
{
    if (decimal) {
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
        }
        frame.data[i] = static_cast<std::uint8_t>(value);
    }
    fields.rest = std::string_view(p, static_cast<std::size_t>(end - p));
    return true;
}

bool valid(const Frame& frame)
{
    try {
        validate(frame);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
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

constexpr Frame blank_frame{};

bool parse_can(std::string_view rest, bool decimal, Frame& frame)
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
        if (parse_as(f.next(), true, 15, dlc)) {
            if (dlc > 8)
                return false;
            frame.length = dlc;
        }
    } else if (kind == "d") {
        if (!parse_as(f.next(), true, 8, frame.length) || !parse_payload(f, decimal, frame, frame.length))
            return false;
    } else {
        return false;
    }
    return valid(frame);
}

bool parse_can_fd(std::string_view rest, bool decimal, Frame& frame)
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
        !parse_payload(f, decimal, frame, frame.length))
        return false;
    if (brs == "1")
        frame.flags |= BRS;
    if (esi == "1")
        frame.flags |= ESI;
    // Message duration and bit count, then the flags word; without its FD bit the frame is classic.
    f.next();
    f.next();
    std::uint32_t word = 0;
    if (parse_as(f.next(), true, 0xFFFFFFFF, word) && !(word & 0x1000)) {
        frame.flags &= static_cast<std::uint16_t>(~(FD | BRS | ESI));
        if (word & 0x10) {
            frame.flags |= RTR;
            frame.length = dlc;
        }
    }
    return valid(frame);
}

bool parse_lin(std::string_view rest, Frame& frame, std::uint64_t& ns)
{
    Fields f{rest};
    frame.flags = LIN;
    std::uint32_t status = 0;
    if (!parse_seconds(f.next(), ns) || !parse_as(f.next(), false, 1, frame.bus) ||
        !parse_as(f.next(), true, 63, frame.id) || !parse_as(f.next(), true, 0xFFFFFFFF, status) ||
        !parse_as(f.next(), false, 8, frame.length) || !parse_payload(f, false, frame, frame.length))
        return false;
    frame.pid = static_cast<std::uint8_t>(status);
    frame.checksum = static_cast<std::uint8_t>(status >> 8);
    frame.checksum_type = static_cast<std::uint8_t>(status >> 16);
    frame.errors = static_cast<std::uint8_t>(status >> 24);
    return valid(frame);
}

} // namespace

AscReader::AscReader(std::size_t frame_limit) : frame_limit_(frame_limit) {}

void AscReader::expect(std::uint64_t bytes)
{
    // The shortest frame line, "0 1 1 Rx d 0\n", has 13 bytes.
    std::uint64_t frames = std::min<std::uint64_t>(frame_limit_, trace_.frames.size() + bytes / 13 + 1);
    trace_.frames.reserve(static_cast<std::size_t>(frames));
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
    if (carry_too_long_) {
        ++trace_.skipped;
    } else if (!carry_.empty() && !truncated_) {
        std::string last = std::move(carry_);
        line(last);
    }
    carry_.clear();
    carry_too_long_ = false;
}

bool AscReader::feed(std::string_view text)
{
    while (!text.empty() && !truncated_) {
        const void* nl = std::memchr(text.data(), '\n', text.size());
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
            ++trace_.skipped;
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
    return !truncated_;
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
    if (!understood && !truncated_)
        ++trace_.skipped;
}

bool AscReader::header_line(std::string_view text)
{
    Fields f{text};
    std::string_view word = f.next();
    if (word == "date" || word == "no" || word == "internal")
        return true;
    if (word == "Begin" || word == "End")
        return iequals(f.next(), "triggerblock");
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
    if (kind == "CANFD")
        return can_fd_line(peek.rest, ns);
    if (kind == "Start")
        return peek.next() == "of" && peek.next() == "measurement";
    return can_line(f.rest, ns);
}

bool AscReader::can_line(std::string_view rest, std::uint64_t ns)
{
    Frame& frame = slot();
    return keep(frame, parse_can(rest, decimal_, frame), ns);
}

bool AscReader::can_fd_line(std::string_view rest, std::uint64_t ns)
{
    Frame& frame = slot();
    return keep(frame, parse_can_fd(rest, decimal_, frame), ns);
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
        whole_4000_ = whole_4000_ && ns % 250'000 == 0;
        whole_us_ = whole_us_ && ns % 1000 == 0;
        markers_.push_back({ns, number, trace_.frames.size()});
        return true;
    }
    if (tag == "NELVAR_CAPTURE") {
        std::string_view integrity = f.next();
        std::uint32_t dropped = 0;
        if ((integrity != "0" && integrity != "1") || !parse_as(f.next(), false, 0xFFFFFFFF, dropped) ||
            !f.next().empty())
            return false;
        trace_.capture_line = true;
        trace_.integrity = integrity == "1";
        trace_.dropped = dropped;
        return true;
    }
    if (tag == "NELVAR_STOP") {
        // The reason is kept exactly as written, inner spaces included.
        constexpr std::string_view prefix = "// NELVAR_STOP ";
        if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
            return false;
        trace_.stop_reason = std::string(text.substr(prefix.size()));
        return true;
    }
    return true; // a tag of a later version: a comment to this reader
}

bool AscReader::lin_line(std::string_view rest)
{
    Frame& frame = slot();
    std::uint64_t ns = 0;
    bool parsed = parse_lin(rest, frame, ns);
    return keep(frame, parsed, ns);
}

Frame& AscReader::slot()
{
    // Frames are built in place: a frame record is large enough that a copy per line shows.
    if (trace_.frames.size() < frame_limit_)
        return trace_.frames.emplace_back(blank_frame);
    scratch_ = blank_frame;
    return scratch_;
}

bool AscReader::keep(Frame& frame, bool parsed, std::uint64_t ns)
{
    bool in_place = &frame != &scratch_;
    if (!parsed) {
        if (in_place)
            trace_.frames.pop_back();
        return false;
    }
    if (!in_place) {
        truncated_ = true; // a valid frame past the limit
        return true;
    }
    if (ns < last_frame_ns_)
        ordered_ = false;
    last_frame_ns_ = ns;
    whole_4000_ = whole_4000_ && ns % 250'000 == 0;
    whole_us_ = whole_us_ && ns % 1000 == 0;
    frame.time = ns;
    return true;
}

AscTrace AscReader::finish()
{
    end_file();
    AscTrace trace = std::move(trace_);
    trace.truncated = truncated_;
    std::uint64_t divisor = 1;
    if (whole_4000_) {
        trace.tick_hz = asc_default_rate;
        divisor = ns_per_s / asc_default_rate;
    } else if (whole_us_) {
        trace.tick_hz = 1'000'000;
        divisor = 1000;
    } else {
        trace.tick_hz = 1'000'000'000;
    }
    // Constant divisors let the compiler multiply instead of divide, once per frame.
    auto to_ticks = [&trace]<std::uint64_t d>(std::integral_constant<std::uint64_t, d>) {
        for (Frame& frame : trace.frames) {
            frame.time /= d;
            frame.raw_tick = static_cast<std::uint32_t>(frame.time);
        }
    };
    if (divisor == 250'000)
        to_ticks(std::integral_constant<std::uint64_t, 250'000>{});
    else if (divisor == 1000)
        to_ticks(std::integral_constant<std::uint64_t, 1000>{});
    else
        to_ticks(std::integral_constant<std::uint64_t, 1>{});
    auto by_time = [](const Frame& a, const Frame& b) { return a.time < b.time; };
    if (!ordered_) {
        // Other tools may merge channels slightly out of order; the statistics need time order.
        std::stable_sort(trace.frames.begin(), trace.frames.end(), by_time);
        for (Marker& m : markers_)
            m.follows = trace.frames.size();
    }

    // A recording writes a mark after the frame it was placed on; an export writes it just before.
    // Prefer the frame with the mark's exact time, before the line, then after it.
    std::vector<Frame>& frames = trace.frames;
    for (const Marker& m : markers_) {
        std::uint64_t time = m.time / divisor;
        if (frames.empty()) {
            ++trace.skipped; // nothing to carry it
            continue;
        }
        Frame probe{};
        probe.time = time;
        auto before_end = frames.begin() + static_cast<std::ptrdiff_t>(m.follows);
        auto ub = std::upper_bound(frames.begin(), before_end, probe, by_time);
        bool has_before = ub != frames.begin();
        std::size_t before = has_before ? static_cast<std::size_t>(ub - frames.begin()) - 1 : 0;
        bool has_after = m.follows < frames.size();
        std::size_t index = 0;
        if (has_before && frames[before].time == time)
            index = before;
        else if (has_after && frames[m.follows].time == time)
            index = m.follows;
        else if (has_before)
            index = before;
        else if (has_after)
            index = m.follows;
        frames[index].marker_bits |= static_cast<std::uint8_t>(1u << (m.number - 1));
        trace.markers.push_back({static_cast<std::uint32_t>(index), time, m.number});
    }
    markers_.clear();
    return trace;
}

AscTrace read_asc_text(std::string_view text, std::size_t frame_limit)
{
    AscReader reader(frame_limit);
    reader.expect(text.size());
    reader.begin_file();
    reader.feed(text);
    return reader.finish();
}

} // namespace tvr
