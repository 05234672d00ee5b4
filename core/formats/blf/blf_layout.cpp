/*
 * Converts between Unix nanoseconds and the calendar records of a BLF header, and turns file
 * headers and object headers into structs or, for the file header, back into bytes. The local-time
 * functions wrap the zone-free ones: writing shifts to local time before splitting into fields,
 * reading validates and joins the fields before shifting back. Zero and the all-zero record mean
 * "no date" in both directions. The parsers check signature and sizes before they load the fields
 * behind them, and a false result can leave the caller's struct partly filled.
 */
#include "core/formats/blf/blf_layout.h"

#include "core/formats/calendar.h"
#include "core/formats/local_zone.h"

#include <limits>

namespace tvr {

namespace {

constexpr std::int64_t ns_per_day = 86'400'000'000'000;

// The array order is the byte order in the file: the weekday sits between month and day, and
// get_time must list the fields the same way.
void put_time(std::uint8_t* p, const BlfSystemTime& t)
{
    const std::uint16_t fields[8] = {t.year, t.month,  t.day_of_week, t.day,
                                     t.hour, t.minute, t.second,      t.millisecond};
    for (int i = 0; i < 8; ++i)
        blf_put16(p + 2 * i, fields[i]);
}

BlfSystemTime get_time(const std::uint8_t* p)
{
    BlfSystemTime t;
    std::uint16_t* fields[8] = {&t.year, &t.month,  &t.day_of_week, &t.day,
                                &t.hour, &t.minute, &t.second,      &t.millisecond};
    for (int i = 0; i < 8; ++i)
        *fields[i] = blf_get16(p + 2 * i);
    return t;
}

} // namespace

BlfSystemTime blf_system_time(std::int64_t unix_ns)
{
    // The whole of 9999-12-31 is still accepted, since only the day number is compared.
    if (unix_ns < 0 || unix_ns / ns_per_day > days_from_civil(9999, 12, 31))
        return {};
    std::int64_t days = unix_ns / ns_per_day;
    std::int64_t rest = unix_ns % ns_per_day;
    const CivilDate date = civil_from_days(days);
    BlfSystemTime t;
    t.year = static_cast<std::uint16_t>(date.year);
    t.month = static_cast<std::uint16_t>(date.month);
    t.day = static_cast<std::uint16_t>(date.day);
    // Sunday is 0: day 0 gives 4, Thursday, and day 3 gives 0.
    t.day_of_week = static_cast<std::uint16_t>((days + 4) % 7); // 1970-01-01 was a Thursday
    // Anything below a millisecond is dropped here: a rest of 1'999'999 ns becomes 1 ms.
    std::int64_t ms = rest / 1'000'000;
    t.millisecond = static_cast<std::uint16_t>(ms % 1000);
    t.second = static_cast<std::uint16_t>(ms / 1000 % 60);
    t.minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
    t.hour = static_cast<std::uint16_t>(ms / 3'600'000);
    return t;
}

std::int64_t blf_unix_ns(const BlfSystemTime& t)
{
    // An all-zero record fails on its year and so reads as "no date".
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
        t.hour > 23 || t.minute > 59 || t.second > 59 || t.millisecond > 999)
        return 0;
    std::int64_t days = days_from_civil(t.year, t.month, t.day);
    // 64-bit nanoseconds end in April 2262 (a day is kept clear for the time zone): later dates are
    // no time this program can hold.
    if (days > std::numeric_limits<std::int64_t>::max() / ns_per_day - 1)
        return 0;
    // Widened to 64 bits before multiplying; 01:02:03.004 gives 3'723'004 ms.
    std::int64_t ms =
        ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
    return days * ns_per_day + ms * 1'000'000;
}

BlfSystemTime blf_local_time(std::int64_t unix_ns)
{
    return unix_ns > 0 ? blf_system_time(local_from_unix_ns(unix_ns)) : BlfSystemTime{};
}

std::int64_t blf_local_unix_ns(const BlfSystemTime& time)
{
    const std::int64_t local = blf_unix_ns(time);
    return local ? unix_from_local_ns(local) : 0;
}

void append_blf_file_header(std::string& out, const BlfFileHeader& h)
{
    // Zeroed first, so bytes 72 to 143, behind the end time, go out as padding.
    std::uint8_t b[blf_file_header_size] = {};
    std::memcpy(b, "LOGG", 4);
    // The size written is that of this buffer, whatever h.header_size holds.
    blf_put32(b + 4, static_cast<std::uint32_t>(blf_file_header_size));
    b[8] = h.application_id;
    b[9] = h.application_version[0];
    b[10] = h.application_version[1];
    b[11] = h.application_version[2];
    std::memcpy(b + 12, h.format_version, 4);
    blf_put64(b + 16, h.file_size);
    blf_put64(b + 24, h.uncompressed_size);
    blf_put32(b + 32, h.object_count);
    blf_put32(b + 36, h.objects_read);
    put_time(b + 40, h.start);
    put_time(b + 56, h.end);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

bool parse_blf_file_header(const std::uint8_t* p, std::size_t size, BlfFileHeader& h)
{
    if (size < blf_file_header_min || !blf_signature(p, "LOGG"))
        return false;
    h.header_size = blf_get32(p + 4);
    // The header must lie wholly within the given bytes, because callers find the first object at
    // header_size.
    if (h.header_size < blf_file_header_min || h.header_size > size)
        return false;
    h.application_id = p[8];
    std::memcpy(h.application_version, p + 9, 3);
    std::memcpy(h.format_version, p + 12, 4);
    h.file_size = blf_get64(p + 16);
    h.uncompressed_size = blf_get64(p + 24);
    h.object_count = blf_get32(p + 32);
    h.objects_read = blf_get32(p + 36);
    h.start = get_time(p + 40);
    h.end = get_time(p + 56);
    return true;
}

bool parse_blf_object_header(const std::uint8_t* p, std::size_t size, BlfObjectHeader& h)
{
    if (size < blf_base_header_size || !blf_signature(p, "LOBJ"))
        return false;
    h.header_size = blf_get16(p + 4);
    h.header_version = blf_get16(p + 6);
    h.object_size = blf_get32(p + 8);
    h.object_type = blf_get32(p + 12);
    h.flags = 0;
    h.timestamp = 0;
    // object_size is not compared with `size`: the object may run on past the bytes at hand.
    if (h.header_size < blf_base_header_size || h.object_size < h.header_size)
        return false;
    // Containers leave before the version check, with flags and timestamp still 0.
    if (h.object_type == blf_log_container)
        return true;
    // Both header versions keep flags and timestamp at the same offsets.
    std::size_t need = h.header_version == 2 ? blf_header_v2_size : blf_header_v1_size;
    // Both the declared header and the bytes at hand must cover the version's full length: version
    // 2 with a 32-byte header is refused.
    if ((h.header_version != 1 && h.header_version != 2) || h.header_size < need || size < need)
        return false;
    h.flags = blf_get32(p + 16);
    h.timestamp = blf_get64(p + 24);
    return true;
}

} // namespace tvr
