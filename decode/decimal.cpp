/*
 * Does decimal arithmetic on 64-bit integers with a power of ten beside them, so no binary
 * rounding enters. Text is parsed into such a pair, a raw value is combined with a factor and an
 * offset, and the sum is written out as digits. Results are trimmed of trailing zeros, so equal
 * values have one form. Whatever would overflow is refused, not rounded.
 */
#include "decode/decimal.h"

#include <limits>

namespace tvr {

namespace {

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();

// Tests before each multiplication, so v never overflows. On failure v may be partly scaled and
// must be discarded.
bool times_ten(std::int64_t& v, std::int32_t times)
{
    for (; times > 0; --times) {
        if (v > max64 / 10 || v < -(max64 / 10))
            return false;
        v *= 10;
    }
    return true;
}

Decimal trimmed(Decimal d)
{
    // Zero is divisible by ten without end, so it has to leave before the loop.
    if (d.mantissa == 0)
        return {0, 0};
    while (d.mantissa % 10 == 0) {
        d.mantissa /= 10;
        ++d.exponent;
    }
    return d;
}

} // namespace

// For "0.050" the mantissa ends as 50 with exponent -3, which trims to 5 and -2.
std::optional<Decimal> parse_decimal(std::string_view text, bool negative)
{
    std::uint64_t mantissa = 0;
    std::int64_t exponent = 0;
    std::size_t i = 0;
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        any = true;
        if (mantissa == 0 && c == '0') {
            // Leading zeros add nothing to the mantissa, but those after the point still lower the
            // exponent.
            exponent -= point;
            continue;
        }
        // Leaves room for a further digit of up to 9.
        if (mantissa > (static_cast<std::uint64_t>(max64) - 9) / 10)
            return std::nullopt;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        exponent -= point;
    }
    if (!any)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            minus = text[i++] == '-';
        std::int64_t e = 0;
        bool digits = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits = true;
            // Stops growing but keeps consuming digits, so a very long exponent cannot overflow.
            if (e < 100000)
                e = e * 10 + (text[i] - '0');
        }
        if (!digits)
            return std::nullopt;
        exponent += minus ? -e : e;
    }
    if (i != text.size() || exponent < -400 || exponent > 400)
        return std::nullopt;
    const auto m = static_cast<std::int64_t>(mantissa);
    return trimmed({negative ? -m : m, static_cast<std::int32_t>(exponent)});
}

// Raw 1183 with factor 0.05 and offset -40 gives 5915 and -4000, both at exponent -2, and the sum
// 1915 reads as 19.15.
std::optional<Decimal> scaled_decimal(std::int64_t raw, Decimal factor, Decimal offset)
{
    // raw × factor, exact in 64 bits or not at all.
    if (raw == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    if (factor.mantissa != 0 && raw != 0) {
        const std::int64_t f = factor.mantissa < 0 ? -factor.mantissa : factor.mantissa;
        const std::int64_t r = raw < 0 ? -raw : raw;
        if (r > max64 / f)
            return std::nullopt;
    }
    Decimal product{raw * factor.mantissa, factor.exponent};
    // A zero term takes the other's exponent, so it never forces a scaling that could fail.
    if (product.mantissa == 0)
        product.exponent = offset.exponent;
    if (offset.mantissa == 0)
        offset.exponent = product.exponent;
    // Both at the smaller exponent, then added.
    const std::int32_t e = product.exponent < offset.exponent ? product.exponent : offset.exponent;
    // 10^18 is the largest power of ten that fits 64 bits.
    if (product.exponent - e > 18 || offset.exponent - e > 18)
        return std::nullopt;
    std::int64_t a = product.mantissa;
    std::int64_t b = offset.mantissa;
    if (!times_ten(a, product.exponent - e) || !times_ten(b, offset.exponent - e))
        return std::nullopt;
    if ((b > 0 && a > max64 - b) || (b < 0 && a < -max64 - b))
        return std::nullopt;
    return trimmed({a + b, e});
}

bool append_decimal(std::string& out, Decimal value)
{
    value = trimmed(value);
    const bool negative = value.mantissa < 0;
    std::uint64_t m =
        negative ? static_cast<std::uint64_t>(-value.mantissa) : static_cast<std::uint64_t>(value.mantissa);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    // Characters: the digits, the zeros the exponent adds before or after them, sign and point.
    const std::int32_t e = value.exponent;
    // 1915 at exponent -2 takes 5 characters, 25 at -4 takes 6 ("0.0025") and 12 at 2 takes 4.
    const std::int32_t length = e >= 0 ? n + e : (-e >= n ? 2 - e : n + 1);
    if (length + negative > 40)
        return false;
    if (negative)
        out += '-';
    if (e >= 0) {
        while (n > 0)
            out += digits[--n];
        out.append(static_cast<std::size_t>(e), '0');
    } else if (-e >= n) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - n), '0');
        while (n > 0)
            out += digits[--n];
    } else {
        while (n > 0) {
            // The digits are stored last first, so the point belongs where -e of them remain.
            if (n == -e)
                out += '.';
            out += digits[--n];
        }
    }
    return true;
}

} // namespace tvr
