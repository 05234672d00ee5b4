#include "core/formats/candump/candump_lines.h"

#include "core/digits.h"
#include "core/formats/text/text_scan.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::uint32_t error_flag = 0x20000000;
constexpr std::uint64_t ns_per_s = 1'000'000'000;

bool valid_fd_length(unsigned n)
{
    return n <= 8 || n == 12 || n == 16 || n == 20 || n == 24 || n == 32 || n == 48 || n == 64;
}

// "(1766400000.123456)" to nanoseconds, digits read in one pass.
bool parse_time(scan::Cursor& c, std::uint64_t& ns)
{
    c.skip_space();
    if (c.done() || *c.p != '(')
        return false;
    const char* p = c.p + 1;
    const char* const end = c.end;
    std::uint64_t seconds = 0;
    int whole = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d > 9)
            break;
        if (++whole > 11)
            return false;
        seconds = seconds * 10 + d;
    }
    if (seconds > UINT64_MAX / ns_per_s) // the nanoseconds stay within 64 bits
        return false;
    std::uint64_t fraction = 0;
    int decimals = 0;
    if (p < end && *p == '.') {
        for (++p; p < end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (d > 9)
                break;
            if (decimals < 9) {
                fraction = fraction * 10 + d;
                ++decimals;
            } else {
                decimals = 10; // digits past the nanosecond are dropped
            }
        }
    }
    if ((whole == 0 && decimals == 0) || p == end || *p != ')')
        return false;
    const std::uint64_t whole_ns = seconds * ns_per_s;
    // A converter that carries its microseconds one too late writes a whole second as ".1000000"
    // (asc2log of can-utils 2020.11): the next second, not a tenth of this one.
    const std::uint64_t fraction_ns = decimals == 7 && fraction == 1'000'000
                                          ? ns_per_s
                                          : fraction * scan::pow10[9 - (decimals > 9 ? 9 : decimals)];
    if (fraction_ns > UINT64_MAX - whole_ns)
        return false;
    c.p = p + 1;
    ns = whole_ns + fraction_ns;
    return true;
}

// Eight hexadecimal characters as four bytes at `out`, all at once; false when one is no hex digit.
// Byte order is the text's on every host: the lanes are taken from a little-endian reading.
bool hex8(const char* p, std::uint8_t* out)
{
    std::uint64_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&x, p, 8);
    } else {
        for (int i = 7; i >= 0; --i)
            x = x << 8 | static_cast<unsigned char>(p[i]);
    }
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    if (x & high)
        return false;
    const std::uint64_t lower = x | 0x20 * ones;             // letters to lower case; digits keep their value
    const std::uint64_t ge_0 = (x + 0x50 * ones) & high;     // >= '0'
    const std::uint64_t gt_9 = (x + 0x46 * ones) & high;     // >= ':'
    const std::uint64_t ge_a = (lower + 0x1F * ones) & high; // >= 'a'
    const std::uint64_t gt_f = (lower + 0x19 * ones) & high; // >= 'g'
    const std::uint64_t digit = ge_0 & ~gt_9 & ~ge_a;
    const std::uint64_t letter = ge_a & ~gt_f;
    if ((digit | letter) != high)
        return false;
    std::uint64_t nib = (x & 0x0F * ones) + (letter >> 7) * 9;
    // Lane k holds the k-th character: pairs become bytes, then the four bytes close up.
    std::uint64_t pairs = ((nib & 0x000F000F000F000Full) << 4) | ((nib >> 8) & 0x000F000F000F000Full);
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFull;
    pairs = (pairs | pairs >> 16) & 0xFFFFFFFFull;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(pairs >> (8 * i));
    return true;
}

// Hex byte pairs up to the end of the token, '.' allowed between bytes. Returns the count, or -1.
int parse_bytes(const char*& p, const char* end, std::uint8_t* data, unsigned max)
{
    unsigned n = 0;
    while (end - p >= 8 && n + 4 <= max && hex8(p, data + n)) {
        n += 4;
        p += 8;
    }
    while (p < end && !scan::is_space(*p)) {
        if (*p == '.') {
            ++p;
            continue;
        }
        if (*p == '_' || end - p < 2)
            break;
        if (n == max || !scan::hex_byte(p, data[n]))
            return -1;
        ++n;
        p += 2;
    }
    return static_cast<int>(n);
}

bool token_end(const char* p, const char* end)
{
    return p == end || scan::is_space(*p);
}

// A classic DLC above 8 ("_9".."_F") after 8 bytes: kept beside the 8 bytes it stands for. "_0".."_8"
// say no more than the length and are passed over.
void read_long_dlc(const char*& p, const char* end, Frame& f)
{
    if (f.length == 8 && end - p >= 2 && p[0] == '_' && scan::hex_value(p[1]) <= 15) {
        const unsigned dlc = scan::hex_value(p[1]);
        f.dlc = static_cast<std::uint8_t>(dlc > 8 ? dlc : 0);
        p += 2;
    }
}

// The frame token from `p` to the next space or the end of the line.
CandumpLine parse_frame(const char*& p, const char* end, CandumpRecord& out)
{
    Frame& f = out.frame;
    std::uint32_t id = 0;
    int digits = 0;
    while (p < end && *p != '#') {
        unsigned d = scan::hex_value(*p);
        if (d > 15 || ++digits > 8)
            return CandumpLine::malformed;
        id = id << 4 | d;
        ++p;
    }
    if (digits == 0 || p == end)
        return CandumpLine::malformed;
    ++p; // '#'
    if (digits > 3) {
        if (id & error_flag) {
            if (id & 0xC0000000u)
                return CandumpLine::malformed;
            out.error_class = id & ~error_flag;
            int n = parse_bytes(p, end, f.data, 8);
            if (n < 0 || !token_end(p, end))
                return CandumpLine::malformed;
            f.length = static_cast<std::uint8_t>(n);
            return CandumpLine::error_frame;
        }
        if (id > 0x1FFFFFFF)
            return CandumpLine::malformed;
        f.flags |= Extended;
    } else if (id > 0x7FF) {
        return CandumpLine::malformed;
    }
    f.id = id;
    if (p < end && *p == '#') {
        ++p;
        if (p == end)
            return CandumpLine::malformed;
        unsigned flags = scan::hex_value(*p++);
        if (flags > 15)
            return CandumpLine::malformed;
        f.flags |= FD;
        if (flags & 1)
            f.flags |= BRS;
        if (flags & 2)
            f.flags |= ESI;
        int n = parse_bytes(p, end, f.data, 64);
        if (n < 0 || !token_end(p, end) || !valid_fd_length(static_cast<unsigned>(n)))
            return CandumpLine::malformed;
        f.length = static_cast<std::uint8_t>(n);
        return CandumpLine::frame;
    }
    if (p < end && (*p == 'R' || *p == 'r')) {
        ++p;
        f.flags |= RTR;
        if (!token_end(p, end) && *p != '_') {
            if (!scan::is_digit(*p) || *p > '8')
                return CandumpLine::malformed;
            f.length = static_cast<std::uint8_t>(*p++ - '0');
        }
        read_long_dlc(p, end, f);
        return token_end(p, end) ? CandumpLine::frame : CandumpLine::malformed;
    }
    int n = parse_bytes(p, end, f.data, 8);
    if (n < 0)
        return CandumpLine::malformed;
    f.length = static_cast<std::uint8_t>(n);
    read_long_dlc(p, end, f);
    return token_end(p, end) ? CandumpLine::frame : CandumpLine::malformed;
}

char* put_hex_digits(char* p, std::uint32_t value, int digits)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        *p++ = hex[(value >> (4 * i)) & 0xF];
    return p;
}

// Two upper-case digits per byte, no separators.
char* put_bytes(char* p, const std::uint8_t* data, unsigned n)
{
    struct Pairs {
        char text[256][2];
        constexpr Pairs() : text()
        {
            constexpr char hex[] = "0123456789ABCDEF";
            for (int i = 0; i < 256; ++i) {
                text[i][0] = hex[i >> 4];
                text[i][1] = hex[i & 0xF];
            }
        }
    };
    static constexpr Pairs pairs;
    for (unsigned i = 0; i < n; ++i)
        std::memcpy(p + 2 * i, pairs.text[data[i]], 2);
    return p + 2 * n;
}

CandumpLine parse_line(std::string_view line, CandumpRecord& out)
{
    out.error_class = 0;
    out.has_direction = false;
    scan::Cursor c(line);
    c.skip_space();
    if (c.done())
        return CandumpLine::blank;
    if (!parse_time(c, out.ns))
        return CandumpLine::malformed;
    out.channel = c.field();
    c.skip_space();
    if (out.channel.empty() || c.done())
        return CandumpLine::malformed;
    CandumpLine kind = parse_frame(c.p, c.end, out);
    if (kind == CandumpLine::malformed)
        return kind;
    std::string_view direction = c.field();
    if (!direction.empty()) {
        if (direction == "T" || direction == "t") {
            out.frame.flags |= Tx;
            out.frame.tx = true;
        } else if (direction != "R" && direction != "r") {
            return CandumpLine::malformed;
        }
        out.has_direction = true;
        if (!c.field().empty())
            return CandumpLine::malformed;
    }
    return kind;
}

} // namespace

CandumpLine parse_candump_line(std::string_view line, CandumpRecord& out)
{
    scan::FrameSlot slot{out.dirty};
    slot.reset(out.frame);
    CandumpLine kind = parse_line(line, out);
    if (kind == CandumpLine::malformed)
        slot.spoil();
    else
        slot.settle(out.frame);
    out.dirty = slot.dirty;
    return kind;
}

namespace {

// "(1766400000.123456) can0 ": the time to the microsecond (rounded), at least ten digits of seconds as
// candump writes them and more from 10^10 s on, and the channel name.
char* put_time_and_channel(char* p, std::uint64_t ns, std::string_view channel)
{
    // The last microsecond of 64-bit nanoseconds is not rounded up past what a reader can hold.
    const std::uint64_t us = ns / 1000 + (ns % 1000 >= 500 && ns / 1000 < UINT64_MAX / 1000 ? 1 : 0);
    *p++ = '(';
    p = detail::put_padded(p, us / 1'000'000, 10, '0');
    *p++ = '.';
    p = detail::put_padded(p, us % 1'000'000, 6, '0');
    *p++ = ')';
    *p++ = ' ';
    if (channel.size() > candump_max_channel)
        channel = channel.substr(0, candump_max_channel);
    std::memcpy(p, channel.data(), channel.size());
    p += channel.size();
    *p++ = ' ';
    return p;
}

} // namespace

namespace {

char* put_direction(char* p, bool tx, bool directions)
{
    if (tx || directions) {
        *p++ = ' ';
        *p++ = tx ? 'T' : 'R';
    }
    return p;
}

} // namespace

char* put_candump_line(char* p, std::uint64_t ns, std::string_view channel, const Frame& f, bool directions)
{
    if (f.flags & LIN)
        throw std::runtime_error("candump log cannot carry LIN frames");
    validate(f);
    p = put_time_and_channel(p, ns, channel);
    p = (f.flags & Extended) ? put_hex_digits(p, f.id, 8) : put_hex_digits(p, f.id, 3);
    *p++ = '#';
    if (f.flags & FD) {
        *p++ = '#';
        *p++ = "0123456789ABCDEF"[((f.flags & BRS) ? 1 : 0) | ((f.flags & ESI) ? 2 : 0)];
        p = put_bytes(p, f.data, f.length);
    } else if (f.flags & RTR) {
        *p++ = 'R';
        if (f.length != 0)
            *p++ = static_cast<char>('0' + f.length);
    } else {
        p = put_bytes(p, f.data, f.length);
    }
    if (f.dlc != 0) {
        *p++ = '_';
        *p++ = "0123456789ABCDEF"[f.dlc & 0xF];
    }
    p = put_direction(p, f.is_tx(), directions);
    *p++ = '\n';
    return p;
}

char* put_candump_error_line(char* p, std::uint64_t ns, std::string_view channel, const ErrorFrameEvent& e,
                             bool directions)
{
    validate(e);
    p = put_time_and_channel(p, ns, channel);
    p = put_hex_digits(p, error_flag | e.error_class, 8);
    *p++ = '#';
    p = put_bytes(p, e.data, 8);
    p = put_direction(p, e.tx, directions);
    *p++ = '\n';
    return p;
}

} // namespace tvr
