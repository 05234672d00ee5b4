#include "trigger/amounts.h"

#include <charconv>
#include <cmath>

namespace tvr {

namespace {

// The leading number of `text` and what follows it.
std::optional<std::pair<double, std::string_view>> number_and_unit(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || !std::isfinite(value))
        return std::nullopt;
    return std::pair{value, text.substr(static_cast<std::size_t>(end - text.data()))};
}

bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

std::optional<std::uint32_t> two_digits(std::string_view text, std::uint32_t below)
{
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return std::nullopt;
    const auto value = static_cast<std::uint32_t>((text[0] - '0') * 10 + (text[1] - '0'));
    if (value >= below)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parse_duration(std::string_view text, bool zero)
{
    const auto parsed = number_and_unit(text);
    if (!parsed)
        return std::nullopt;
    const auto [value, unit] = *parsed;
    double scale = 0;
    if (unit.empty() || same_letters(unit, "s"))
        scale = 1;
    else if (same_letters(unit, "ms"))
        scale = 0.001;
    else if (same_letters(unit, "m") || same_letters(unit, "min"))
        scale = 60;
    else if (same_letters(unit, "h"))
        scale = 3600;
    else if (same_letters(unit, "d"))
        scale = 86400;
    else
        return std::nullopt;
    const double seconds = value * scale;
    // A century is far beyond any recording and keeps every later tick count in range.
    if (seconds < 0 || (seconds == 0 && !zero) || seconds > 3.2e9)
        return std::nullopt;
    return seconds;
}

std::optional<std::uint64_t> parse_size(std::string_view text)
{
    const auto parsed = number_and_unit(text);
    if (!parsed)
        return std::nullopt;
    const auto [value, unit] = *parsed;
    double scale = 0;
    if (unit.empty() || same_letters(unit, "b"))
        scale = 1;
    else if (same_letters(unit, "kb") || same_letters(unit, "k"))
        scale = 1024.0;
    else if (same_letters(unit, "mb"))
        scale = 1024.0 * 1024;
    else if (same_letters(unit, "gb"))
        scale = 1024.0 * 1024 * 1024;
    else if (same_letters(unit, "tb"))
        scale = 1024.0 * 1024 * 1024 * 1024;
    else
        return std::nullopt;
    const double bytes = std::floor(value * scale);
    if (!(bytes >= 1) || bytes > 9.2e18)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

std::optional<std::uint32_t> parse_time_of_day(std::string_view text)
{
    if (text.size() != 5 && text.size() != 8)
        return std::nullopt;
    if (text[2] != ':' || (text.size() == 8 && text[5] != ':'))
        return std::nullopt;
    const auto hours = two_digits(text.substr(0, 2), 24);
    const auto minutes = two_digits(text.substr(3, 2), 60);
    const auto seconds =
        text.size() == 8 ? two_digits(text.substr(6, 2), 60) : std::optional<std::uint32_t>(0);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

} // namespace tvr
