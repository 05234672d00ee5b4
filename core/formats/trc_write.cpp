#include "core/formats/trc_write.h"

#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::int64_t ns_per_day = 86'400'000'000'000ll;
constexpr std::int64_t days_before_1970 = 25569; // from 1899-12-30
constexpr std::int64_t start_grid_ns = 216'000;  // lcm of 8.64 us and 1 us
constexpr char hex[] = "0123456789ABCDEF";

char* put_text(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Decimal digits of `value` right-aligned in `width` (wider values take the room they need).
char* put_right(char* p, std::uint64_t value, int width)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char* put_zeros(char* p, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

// "     1059.900": milliseconds with three decimals, right-aligned in 13.
char* put_offset(char* p, std::uint64_t offset_ns)
{
    std::uint64_t us = offset_ns / 1000 + (offset_ns % 1000 >= 500 ? 1 : 0);
    std::uint64_t ms = us / 1000;
    int digits = 1;
    for (std::uint64_t v = ms; v >= 10; v /= 10)
        ++digits;
    for (int i = digits + 4; i < 13; ++i)
        *p++ = ' ';
    p = put_right(p, ms, 0);
    *p++ = '.';
    return put_zeros(p, us % 1000, 3);
}

// Message number and offset, the first two columns of every line.
char* put_start(char* p, std::uint64_t number, std::uint64_t offset_ns)
{
    p = put_right(p, number, 7);
    *p++ = ' ';
    return put_offset(p, offset_ns);
}

// The length code in decimal, left-aligned in 4.
char* put_dlc(char* p, unsigned length, bool fd)
{
    unsigned code = length;
    if (fd && length > 8) {
        static constexpr std::uint8_t lengths[7] = {12, 16, 20, 24, 32, 48, 64};
        for (unsigned i = 0; i < 7; ++i)
            if (lengths[i] == length)
                code = 9 + i;
    }
    if (code >= 10) {
        *p++ = '1';
        *p++ = static_cast<char>('0' + code - 10);
        return put_text(p, "  ");
    }
    *p++ = static_cast<char>('0' + code);
    return put_text(p, "   ");
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// Gregorian date of a day counted from 1970-01-01 (the well-known era arithmetic).
Civil civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::int64_t trc_start_time(std::int64_t start_unix_ns)
{
    // Counted from 1899-12-30 the grid holds whole ten-decimal days; 1970 itself lies on it.
    return floor_div(start_unix_ns, start_grid_ns) * start_grid_ns;
}

std::string trc_header(std::int64_t start_unix_ns, std::span<const std::string_view> bus_names,
                       bool recording)
{
    const std::int64_t since_1899 = start_unix_ns + days_before_1970 * ns_per_day;
    const std::int64_t days = floor_div(since_1899, ns_per_day);
    const std::int64_t in_day = since_1899 - days * ns_per_day;
    char buf[64];
    std::string out = ";$FILEVERSION=2.1\r\n;$STARTTIME=";
    char* p = buf;
    if (days < 0) {
        *p++ = '-'; // before 1899: not a time any logger wrote, but kept consistent
    }
    p = put_right(p, static_cast<std::uint64_t>(days < 0 ? -days : days), 0);
    *p++ = '.';
    p = put_zeros(p, static_cast<std::uint64_t>(in_day / 8640), 10);
    out.append(buf, p);
    out += "\r\n;$COLUMNS=N,O,T,B,I,d,R,L,D\r\n;\r\n;   Start time: ";
    Civil date = civil_from_days(days - days_before_1970);
    const std::int64_t us = in_day / 1000;
    p = buf;
    p = put_zeros(p, date.day, 2);
    *p++ = '.';
    p = put_zeros(p, date.month, 2);
    *p++ = '.';
    p = put_zeros(p, static_cast<std::uint64_t>(date.year < 0 ? 0 : date.year), 4);
    *p++ = ' ';
    p = put_zeros(p, static_cast<std::uint64_t>(us / 3'600'000'000ll), 2);
    *p++ = ':';
    p = put_zeros(p, static_cast<std::uint64_t>(us / 60'000'000 % 60), 2);
    *p++ = ':';
    p = put_zeros(p, static_cast<std::uint64_t>(us / 1'000'000 % 60), 2);
    *p++ = '.';
    p = put_zeros(p, static_cast<std::uint64_t>(us / 1000 % 1000), 3);
    *p++ = '.';
    p = put_zeros(p, static_cast<std::uint64_t>(us / 100 % 10), 1);
    out.append(buf, p);
    out += "\r\n;   Generated by Nelvar Tracelet V2\r\n";
    if (recording)
        out.append(trc_recording_mark).append("\r\n");
    out += ";-------------------------------------------------------------------------------\r\n"
           ";   Bus  Name\r\n";
    for (std::size_t i = 0; i < bus_names.size(); ++i) {
        p = put_text(buf, ";   ");
        p = put_right(p, i + 1, 0);
        out.append(buf, p);
        out.append(i + 1 < 10 ? "    " : "   ").append(bus_names[i]).append("\r\n");
    }
    out += ";-------------------------------------------------------------------------------\r\n"
           ";   Message   Time    Type    ID     Rx/Tx\r\n"
           ";   Number    Offset  |  Bus  [hex]  |  Reserved\r\n"
           ";   |         [ms]    |  |    |      |  |  Data Length Code\r\n"
           ";   |         |       |  |    |      |  |  |    Data [hex] ...\r\n"
           ";   |         |       |  |    |      |  |  |    |\r\n"
           ";---+-- ------+------ +- +- --+----- +- +- +--- +- -- -- -- -- -- -- --\r\n";
    return out;
}

char* put_trc_frame(char* p, std::uint64_t number, std::uint64_t offset_ns, const Frame& f)
{
    if (f.flags & LIN)
        throw std::runtime_error("TRC cannot carry LIN frames");
    validate(f);
    p = put_start(p, number, offset_ns);
    const bool fd = (f.flags & FD) != 0;
    if (fd) {
        const bool brs = (f.flags & BRS) != 0, esi = (f.flags & ESI) != 0;
        p = put_text(p, brs ? (esi ? " BI " : " FB ") : (esi ? " FE " : " FD "));
    } else {
        p = put_text(p, (f.flags & RTR) ? " RR " : " DT ");
    }
    *p++ = static_cast<char>('1' + f.bus);
    p = put_text(p, "  ");
    if (f.flags & Extended) {
        for (int i = 7; i >= 0; --i)
            *p++ = hex[(f.id >> (4 * i)) & 0xF];
    } else {
        p = put_text(p, "    ");
        for (int i = 3; i >= 0; --i)
            *p++ = hex[(f.id >> (4 * i)) & 0xF];
    }
    p = put_text(p, f.is_tx() ? " Tx -  " : " Rx -  ");
    char* dlc_end = put_dlc(p, f.length, fd);
    if ((f.flags & RTR) || f.length == 0) {
        // No bytes follow: the line ends after the length code.
        p = dlc_end;
        while (p[-1] == ' ')
            --p;
    } else {
        p = dlc_end;
        for (unsigned i = 0; i < f.length; ++i) {
            *p++ = ' ';
            *p++ = hex[f.data[i] >> 4];
            *p++ = hex[f.data[i] & 0xF];
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

char* put_trc_error(char* p, std::uint64_t number, std::uint64_t offset_ns, const ErrorFrameEvent& e)
{
    validate(e);
    std::uint8_t bytes[5];
    trc_error_bytes(e, bytes);
    p = put_start(p, number, offset_ns);
    p = put_text(p, " ER ");
    *p++ = static_cast<char>('1' + e.bus);
    p = put_text(p, e.tx ? "         - Tx -  5   " : "         - Rx -  5   ");
    for (std::uint8_t b : bytes) {
        *p++ = ' ';
        *p++ = hex[b >> 4];
        *p++ = hex[b & 0xF];
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

char* put_trc_marker(char* p, std::uint64_t number, std::uint64_t offset_ns, std::uint32_t mark)
{
    if (mark < 1 || mark > 3)
        throw std::runtime_error("Invalid marker event");
    p = put_start(p, number, offset_ns);
    p = put_text(p, " EV -  NELVAR_MARKER ");
    *p++ = static_cast<char>('0' + mark);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void append_trc_comment(std::string& out, std::string_view text)
{
    std::size_t at = out.size();
    out.append("; ").append(text).append("\r\n");
    for (std::size_t i = at + 2; i + 2 < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';
}

} // namespace tvr
