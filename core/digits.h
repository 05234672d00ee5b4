// Digit writers for the trace line builders: each writes at `p` and returns the end of what it wrote.
// The caller provides room; no locale is consulted anywhere.
#pragma once

#include <charconv>
#include <cstdint>

namespace tvr::detail {

inline constexpr char upper_hex[] = "0123456789ABCDEF";
inline constexpr char lower_hex[] = "0123456789abcdef";

inline char* put_decimal(char* p, std::uint64_t value)
{
    return std::to_chars(p, p + 20, value).ptr;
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

// Payload bytes as two upper-case digits each, single spaces between them; writes 3*length-1 chars.
inline char* put_hex_payload(char* p, const std::uint8_t* data, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        if (i != 0)
            *p++ = ' ';
        *p++ = upper_hex[data[i] >> 4];
        *p++ = upper_hex[data[i] & 0xF];
    }
    return p;
}

// The longest seconds text: 2^64 ticks at one tick per second, a point and six decimals.
inline constexpr int max_seconds_chars = 28;

// time / rate in fixed notation with six decimals, rounded like printf("%.6f"). `rate` must not be 0.
char* put_seconds(char* p, std::uint64_t time, std::uint32_t rate);

} // namespace tvr::detail
