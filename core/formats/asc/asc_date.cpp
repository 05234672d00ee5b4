#include "core/formats/asc/asc_date.h"

#include "core/formats/calendar.h"
#include "core/formats/text/text_scan.h"

#include <array>

namespace tvr {

namespace {

using scan::Cursor;

constexpr std::int64_t ns_per_s = 1'000'000'000;

// 1..12 for an English or German month abbreviation (any case), else 0. The German March is "Mär" in
// UTF-8 or Windows-1252, or "Mrz".
unsigned month_of(std::string_view word)
{
    struct Name {
        std::string_view text;
        unsigned month;
    };
    static constexpr std::array<Name, 19> names{{
        {"jan", 1},  {"feb", 2}, {"mar", 3},        {"apr", 4},    {"may", 5},        {"jun", 6}, {"jul", 7},
        {"aug", 8},  {"sep", 9}, {"oct", 10},       {"nov", 11},   {"dec", 12},       {"mai", 5}, {"okt", 10},
        {"dez", 12}, {"mrz", 3}, {"m\xC3\xA4r", 3}, {"m\xE4r", 3}, {"m\xC3\x84r", 3},
    }};
    for (const Name& name : names)
        if (scan::equals_ignoring_case(word, name.text))
            return name.month;
    return 0;
}

bool leap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in(unsigned month, std::int64_t year)
{
    static constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// "10:15:30.123" or "3:48:33": nanoseconds into the day, before any AM/PM; `hour` as written.
bool parse_clock(std::string_view s, unsigned& hour, std::int64_t& ns)
{
    std::uint64_t h = 0, m = 0, sec_ns = 0;
    const std::size_t first = s.find(':');
    if (first == std::string_view::npos || first == 0 || first > 2)
        return false;
    const std::size_t second = s.find(':', first + 1);
    if (second != first + 3 || !scan::parse_decimal(s.substr(0, first), 23, h) ||
        !scan::parse_decimal(s.substr(first + 1, 2), 59, m))
        return false;
    const std::string_view seconds = s.substr(second + 1);
    if (seconds.size() < 2 || seconds.substr(0, 2).find('.') != std::string_view::npos ||
        (seconds.size() > 2 && seconds[2] != '.') || !scan::parse_fixed(seconds, 9, 59, sec_ns))
        return false;
    hour = static_cast<unsigned>(h);
    ns = static_cast<std::int64_t>((h * 3600 + m * 60) * ns_per_s + sec_ns);
    return true;
}

// 'a' for a morning word, 'p' for an afternoon word, 0 for any other.
char half_of(std::string_view word)
{
    for (std::string_view am : {"am", "a.m.", "vorm.", "vorm"})
        if (scan::equals_ignoring_case(word, am))
            return 'a';
    for (std::string_view pm : {"pm", "p.m.", "nachm.", "nachm"})
        if (scan::equals_ignoring_case(word, pm))
            return 'p';
    return 0;
}

} // namespace

bool parse_asc_date(std::string_view text, std::int64_t& local_ns)
{
    Cursor f{text};
    std::string_view word = f.field();
    unsigned month = month_of(word);
    if (month == 0)
        month = month_of(f.field()); // after the day's name
    std::uint64_t day = 0;
    if (month == 0 || !scan::parse_decimal(f.field(), 31, day) || day == 0)
        return false;
    unsigned hour = 0;
    std::int64_t in_day = 0;
    if (!parse_clock(f.field(), hour, in_day))
        return false;
    word = f.field();
    const char half = half_of(word);
    if (half != 0)
        word = f.field();
    std::uint64_t year = 0;
    // 64-bit nanoseconds since 1970 end in April 2262.
    if (word.size() != 4 || !scan::parse_decimal(word, 2261, year) || year < 1970 || !f.field().empty() ||
        day > days_in(month, static_cast<std::int64_t>(year)))
        return false;
    // On the 12-hour clock 12 am is midnight and 12 pm noon; an hour above 12 is already 24-hour.
    if (half != 0 && hour >= 1 && hour <= 12) {
        constexpr std::int64_t hour_ns = 3600 * ns_per_s;
        if (half == 'a' && hour == 12)
            in_day -= 12 * hour_ns;
        else if (half == 'p' && hour != 12)
            in_day += 12 * hour_ns;
    }
    const std::int64_t days =
        days_from_civil(static_cast<std::int64_t>(year), month, static_cast<unsigned>(day));
    local_ns = days * 86'400 * ns_per_s + in_day;
    return true;
}

} // namespace tvr
