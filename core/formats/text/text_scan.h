// Small scanning helpers shared by the line-oriented trace readers (ASC, candump log, TRC): a cursor
// over one line, digit tables and fixed-point numbers parsed without locale, allocation or exceptions.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvr::scan {

// Digit values of hexadecimal characters; 0xFF for every other byte.
struct HexTable {
    unsigned char value[256];
    constexpr HexTable() : value{}
    {
        for (int c = 0; c < 256; ++c)
            value[c] = 0xFF;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
inline constexpr HexTable hex_table;

inline unsigned hex_value(char c)
{
    return hex_table.value[static_cast<unsigned char>(c)];
}

// Spaces, tabs and the other control characters separate fields.
inline bool is_space(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

inline char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters compared without case ("TriggerBlock", "triggerblock"); no locale is consulted.
inline bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// "Tx" marks `frame` sent, "Rx" leaves it received; false for any other field.
inline bool parse_direction(std::string_view s, Frame& frame)
{
    if (s == "Tx") {
        frame.flags |= Tx;
        frame.tx = true;
        return true;
    }
    return s == "Rx";
}

// A position in one line. Every reader stops at `end`; nothing past it is touched.
struct Cursor {
    const char* p;
    const char* end;

    explicit Cursor(std::string_view line) : p(line.data()), end(line.data() + line.size()) {}

    bool done() const { return p == end; }
    std::size_t left() const { return static_cast<std::size_t>(end - p); }
    // Byte by byte: fields and the runs between them are short, even in column-aligned files, and
    // measured faster so than eight bytes at a time.
    void skip_space()
    {
        while (p < end && is_space(*p))
            ++p;
    }
    // Moves to the next space or the end of the line.
    void skip_field()
    {
        while (p < end && !is_space(*p))
            ++p;
    }
    // The next run of non-space characters after any spaces; empty at the end of the line.
    std::string_view field()
    {
        skip_space();
        const char* start = p;
        skip_field();
        return std::string_view(start, static_cast<std::size_t>(p - start));
    }
    // What is left of the line, untouched.
    std::string_view remaining() const { return std::string_view(p, left()); }
    // The rest of the line after any spaces, with trailing spaces removed.
    std::string_view rest()
    {
        skip_space();
        const char* q = end;
        while (q > p && is_space(q[-1]))
            --q;
        return std::string_view(p, static_cast<std::size_t>(q - p));
    }
};

// Whole field as an unsigned hexadecimal number of at most `max_digits` digits.
inline bool parse_hex(std::string_view s, unsigned max_digits, std::uint32_t& value)
{
    if (s.empty() || s.size() > max_digits)
        return false;
    std::uint32_t v = 0;
    for (char c : s) {
        unsigned d = hex_value(c);
        if (d > 15)
            return false;
        v = v << 4 | d;
    }
    value = v;
    return true;
}

// Clears what a parser may have left in `frame` from the previous line, keeping the payload bytes
// beyond `dirty` (already zero). Cheaper than assigning Frame{} when lines are short.
struct FrameSlot {
    std::uint8_t dirty = 64; // payload bytes that may hold an earlier line's data

    void reset(Frame& f) const
    {
        f.id = 0;
        f.bus = 0;
        f.length = 0;
        f.dlc = 0;
        f.raw_tick = 0;
        f.flags = 0;
        f.pid = 0;
        f.checksum = 0;
        f.checksum_type = 0;
        f.errors = 0;
        f.time = 0;
        f.marker_bits = 0;
        f.tx = false;
    }
    // After a parse that wrote exactly the frame's payload (none for a remote request): the bytes past
    // it are zeroed again.
    void settle(Frame& f)
    {
        const std::uint8_t written = (f.flags & RTR) ? 0 : f.length;
        if (dirty > written)
            std::memset(f.data + written, 0, dirty - written);
        dirty = written;
    }
    // After a parse that failed part way: any byte may have been written.
    void spoil() { dirty = 64; }
};

inline constexpr std::uint64_t pow10[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// Whole field as an unsigned decimal number no larger than `max` (19 digits at most).
inline bool parse_decimal(std::string_view s, std::uint64_t max, std::uint64_t& value)
{
    if (s.empty() || s.size() > 19)
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
        if (d > 9)
            return false;
        v = v * 10 + d;
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// Decimal fraction digits (after the point) in units of 10^-`scale_digits`: digits past the scale are
// dropped. False when a character is no digit.
inline bool parse_fraction(std::string_view s, int scale_digits, std::uint64_t& value)
{
    std::uint64_t f = 0;
    int kept = 0;
    for (char c : s) {
        unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
        if (d > 9)
            return false;
        if (kept < scale_digits) {
            f = f * 10 + d;
            ++kept;
        }
    }
    value = f * pow10[scale_digits - kept];
    return true;
}

// "12.345" in units of 10^-`scale_digits` of the whole part's unit (at most 18): with 9, seconds become
// nanoseconds; with 6, milliseconds become nanoseconds. Digits past the scale are dropped. A whole part
// above `max_whole` is refused, so that the caller keeps the result within 64 bits.
inline bool parse_fixed(std::string_view s, int scale_digits, std::uint64_t max_whole, std::uint64_t& value)
{
    std::size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return false;
    std::uint64_t w = 0;
    if (!whole.empty() && !parse_decimal(whole, max_whole, w))
        return false;
    std::uint64_t f = 0;
    if (!parse_fraction(fraction, scale_digits, f))
        return false;
    value = w * pow10[scale_digits] + f;
    return true;
}

// Two hexadecimal digits at p[0], p[1] as one byte; false when either is no digit.
inline bool hex_byte(const char* p, std::uint8_t& byte)
{
    unsigned high = hex_value(p[0]);
    unsigned low = hex_value(p[1]);
    if ((high | low) > 15)
        return false;
    byte = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

} // namespace tvr::scan
