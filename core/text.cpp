#include "core/text.h"

#include "core/digits.h"
#include "core/frame.h"

#include <bit>
#include <cstring>

namespace tvr {

namespace detail {

namespace {

struct DigitPairs {
    char text[100][2];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[i][0] = static_cast<char>('0' + i / 10);
            text[i][1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs digit_pairs;

} // namespace

char* put_seconds(char* p, std::uint64_t time, std::uint32_t rate)
{
    const double seconds = static_cast<double>(time) / static_cast<double>(rate);
#ifdef __SIZEOF_INT128__
    // Exact decimal rounding of the double m * 2^e: m * 10^6 fits in 128 bits, so the quotient and the
    // remainder below are exact and ties round to even, as the C library does. This covers every value
    // below 2^32 seconds and is several times faster than the general conversion.
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    const int exponent = static_cast<int>(bits >> 52) - 1075;
    if (bits == 0) {
        std::memcpy(p, "0.000000", 8);
        return p + 8;
    }
    if (exponent >= -120 && exponent <= -21) {
        const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const unsigned shift = static_cast<unsigned>(-exponent);
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
        auto micros = static_cast<std::uint64_t>(scaled >> shift);
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (micros & 1) != 0))
            ++micros;
        p = put_decimal(p, micros / 1000000);
        *p++ = '.';
        const auto fraction = static_cast<std::uint32_t>(micros % 1000000);
        std::memcpy(p, digit_pairs.text[fraction / 10000], 2);
        std::memcpy(p + 2, digit_pairs.text[fraction / 100 % 100], 2);
        std::memcpy(p + 4, digit_pairs.text[fraction % 100], 2);
        return p + 6;
    }
#endif
    return std::to_chars(p, p + max_seconds_chars, seconds, std::chars_format::fixed, 6).ptr;
}

} // namespace detail

std::string data_text(const Frame& frame, int base)
{
    std::string out;
    if (frame.flags & RTR)
        return out;
    const unsigned length = frame.length <= 64 ? frame.length : 64;
    if (length == 0)
        return out;
    if (base != 10 && base != 2) {
        // The writer stores a spare byte after the last group: give it room inside the string rather
        // than on the terminator.
        out.resize(3 * length + 1);
        out.resize(detail::put_hex_payload(out.data(), frame.data, length) - out.data());
        return out;
    }
    out.reserve(length * (base == 2 ? 9 : 4));
    for (unsigned i = 0; i < length; ++i) {
        if (i != 0)
            out += ' ';
        const std::uint8_t byte = frame.data[i];
        if (base == 10) {
            char digits[3];
            out.append(digits, std::to_chars(digits, digits + 3, byte).ptr);
        } else {
            for (int bit = 7; bit >= 0; --bit)
                out += ((byte >> bit) & 1) ? '1' : '0';
        }
    }
    return out;
}

std::uint8_t lin_pid(unsigned identifier)
{
    const unsigned i = identifier & 0x3F;
    auto bit = [i](int n) { return (i >> n) & 1u; };
    const unsigned p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const unsigned p1 = (bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) ^ 1u;
    return static_cast<std::uint8_t>(i | (p0 << 6) | (p1 << 7));
}

const char* lin_checksum_type_text(std::uint8_t type)
{
    switch (type) {
    case 1:
        return "Classic";
    case 2:
        return "Enhanced";
    case 3:
        return "Ambiguous";
    default:
        return "Unknown";
    }
}

std::string lin_errors(const Frame& frame)
{
    static constexpr const char* words[] = {"PID parity", "Checksum",    "UART",
                                            "Length",     "No response", "Sync"};
    std::string out;
    for (int bit = 0; bit < 6; ++bit) {
        if ((frame.errors >> bit) & 1) {
            if (!out.empty())
                out += ", ";
            out += words[bit];
        }
    }
    return out;
}

void append_seconds(std::string& out, std::uint64_t time, std::uint32_t rate)
{
    char text[detail::max_seconds_chars];
    out.append(text, detail::put_seconds(text, time, rate));
}

std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string counted_kind(std::uint64_t n, std::string_view phrase)
{
    std::string text = std::to_string(n) + " " + std::string(phrase);
    if (n != 1)
        return text;
    std::size_t end = std::string::npos;
    for (std::string_view after : {" on ", " of ", " timed "}) {
        const std::size_t at = phrase.find(after);
        if (at != std::string_view::npos && at < end)
            end = at;
    }
    if (end == std::string::npos)
        end = phrase.size();
    const std::string_view noun = phrase.substr(0, end);
    const std::size_t start = noun.rfind(' ') == std::string_view::npos ? 0 : noun.rfind(' ') + 1;
    const std::string_view word = noun.substr(start);
    if (word.size() < 2 || word.back() != 's' || word.ends_with("ss") || word == "statistics" ||
        word == "status" || word == "details")
        return text;
    const std::size_t cut = text.size() - phrase.size() + end - 1; // the noun's closing "s"
    text.erase(cut, 1);
    return text;
}

} // namespace tvr
