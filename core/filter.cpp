#include "core/filter.h"
#include "core/frame.h"

#include <stdexcept>

namespace tvr {

namespace {

constexpr const char* wrong_length = "Use 1..8 hex digits per ID, with ? wildcards; separate IDs with commas";
constexpr const char* wrong_digit = "Invalid ID filter: use hexadecimal digits or ?";
constexpr const char* too_wide = "CAN ID exceeds 29 bits";
constexpr const char* backwards = "A range runs from the lower ID to the higher one, for example 600-605";

bool separator(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Pattern parse_token(std::string_view token);

// "600-605": both ends are plain identifiers.
Pattern parse_range(std::string_view token, std::size_t dash)
{
    const Pattern low = parse_token(token.substr(0, dash));
    const Pattern high = parse_token(token.substr(dash + 1));
    if (low.mask != 0xFFFFFFFFu || high.mask != 0xFFFFFFFFu) {
        throw PatternError(wrong_digit, token);
    }
    if (high.value < low.value) {
        throw PatternError(backwards, token);
    }
    Pattern p;
    p.value = low.value;
    p.high = high.value;
    p.range = true;
    return p;
}

Pattern parse_token(std::string_view token)
{
    const std::string_view typed = token;
    if (const std::size_t dash = token.find('-'); dash != std::string_view::npos && dash > 0) {
        try {
            return parse_range(token, dash);
        } catch (const PatternError& e) {
            throw PatternError(e.what(), typed);
        }
    }
    // A bare "0x" keeps its x, which then fails as a digit.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
    }
    if (token.empty() || token.size() > 8) {
        throw PatternError(wrong_length, typed);
    }
    Pattern p;
    // Digits left out in front are fixed zeros.
    const std::size_t padding = 8 - token.size();
    for (std::size_t i = 0; i < 8; ++i) {
        p.value <<= 4;
        p.mask <<= 4;
        if (i < padding) {
            p.mask |= 0xF;
            continue;
        }
        const char c = token[i - padding];
        if (c == '?') {
            continue;
        }
        const int digit = hex_digit(c);
        if (digit < 0) {
            throw PatternError(wrong_digit, typed);
        }
        p.value |= static_cast<std::uint32_t>(digit);
        p.mask |= 0xF;
    }
    if (p.value > 0x1FFFFFFFu) {
        throw PatternError(too_wide, typed);
    }
    return p;
}

} // namespace

bool Filter::matches(const Frame& frame) const
{
    if (bus >= 0 && bus != frame.bus) {
        return false;
    }
    if (lin >= 0 && frame.is_lin() != (lin != 0)) {
        return false;
    }
    if (!include.empty()) {
        bool any = false;
        for (const Pattern& p : include) {
            if (p.matches(frame.id)) {
                any = true;
                break;
            }
        }
        if (!any) {
            return false;
        }
    }
    for (const Pattern& p : exclude) {
        if (p.matches(frame.id)) {
            return false;
        }
    }
    return true;
}

std::vector<Pattern> patterns(std::string_view text)
{
    std::vector<Pattern> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !separator(text[end])) {
            ++end;
        }
        out.push_back(parse_token(text.substr(i, end - i)));
        i = end;
    }
    return out;
}

std::u16string pattern_text(const std::vector<Pattern>& list)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    auto hex = [](std::uint32_t value) {
        std::u16string text;
        do {
            text.insert(text.begin(), digits[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        return u"0x" + text;
    };
    for (const Pattern& p : list) {
        if (p.range) {
            if (!out.empty()) {
                out += u", ";
            }
            out += hex(p.value) + u"-" + hex(p.high);
            continue;
        }
        char16_t text[8];
        for (int i = 0; i < 8; ++i) {
            const int shift = 28 - 4 * i;
            const bool fixed = ((p.mask >> shift) & 0xF) == 0xF;
            text[i] = fixed ? digits[(p.value >> shift) & 0xF] : u'?';
        }
        int first = 0;
        while (first < 7 && text[first] == u'0') {
            ++first;
        }
        if (!out.empty()) {
            out += u", ";
        }
        out += u"0x";
        out.append(text + first, text + 8);
    }
    return out;
}

std::string pattern_box_text(std::u16string_view box)
{
    std::string out;
    out.reserve(box.size());
    for (const char16_t unit : box) {
        if (unit > 0x7F) {
            throw PatternError(wrong_digit, std::string_view{});
        }
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

} // namespace tvr
