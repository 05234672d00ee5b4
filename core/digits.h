// Digit writers for the trace line builders: each writes at `p` and returns the end of what it wrote.
// The caller provides room; no locale is consulted anywhere.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tvr::detail {

inline constexpr char upper_hex[] = "0123456789ABCDEF";
inline constexpr char lower_hex[] = "0123456789abcdef";

inline char* put_decimal(char* p, std::uint64_t value)
{
    if (value < 10) { // channels and lengths: the common case by far
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    return std::to_chars(p, p + 20, value).ptr;
}

inline char* put_text(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Decimal digits of `value` after as many `pad` characters as bring them to `width` (wider values
// take the room they need): '0' for zero-padded fields, ' ' for right-aligned columns.
inline char* put_padded(char* p, std::uint64_t value, int width, char pad)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        *p++ = pad;
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Hexadecimal without leading zeros ("0" for zero), digits from `digits` (upper_hex or lower_hex).
inline char* put_hex(char* p, std::uint32_t value, const char* digits)
{
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0)
        ++count;
    for (int i = count - 1; i >= 0; --i)
        *p++ = digits[(value >> (4 * i)) & 0xF];
    return p;
}

// "XX " for every byte value, upper case.
struct HexGroups {
    char text[256][4];
    constexpr HexGroups() : text()
    {
        for (int i = 0; i < 256; ++i) {
            text[i][0] = upper_hex[i >> 4];
            text[i][1] = upper_hex[i & 0xF];
            text[i][2] = ' ';
            text[i][3] = ' ';
        }
    }
};
inline constexpr HexGroups hex_groups;

// Payload bytes as two upper-case digits each, single spaces between them; returns the end of the
// 3*length-1 chars of text but stores up to 3*length+1 bytes, the last two for the caller to overwrite
// or ignore.
inline char* put_hex_payload(char* p, const std::uint8_t* data, unsigned length)
{
    if (length == 0)
        return p;
    for (unsigned i = 0; i < length; ++i)
        std::memcpy(p + 3 * i, hex_groups.text[data[i]], 4);
    return p + 3 * length - 1;
}

// The longest seconds text: 2^64 ticks at one tick per second, a point and six decimals.
inline constexpr int max_seconds_chars = 28;

// time / rate in fixed notation with six decimals, rounded like printf("%.6f"). `rate` must not be 0.
char* put_seconds(char* p, std::uint64_t time, std::uint32_t rate);

// time / rate in fixed notation with six decimals, computed exactly and rounded half up: every time
// of every magnitude keeps its digits (a double holds about sixteen). `rate` must not be 0.
inline char* put_exact_seconds(char* p, std::uint64_t time, std::uint32_t rate)
{
    std::uint64_t whole = time / rate;
    const std::uint64_t scaled = time % rate * 1'000'000; // below 2^32 * 10^6
    std::uint64_t micros = scaled / rate;
    if (scaled % rate * 2 >= rate)
        ++micros;
    if (micros == 1'000'000) {
        ++whole;
        micros = 0;
    }
    p = put_padded(p, whole, 1, '0');
    *p++ = '.';
    return put_padded(p, micros, 6, '0');
}

} // namespace tvr::detail
