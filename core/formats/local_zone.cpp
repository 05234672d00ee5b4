#include "core/formats/local_zone.h"

#include "core/formats/calendar.h"

namespace tvr {

std::int64_t local_zone_offset_s(std::int64_t unix_s)
{
    const std::optional<std::tm> local = local_calendar(unix_s);
    if (!local)
        return 0;
    // The local fields read as if they were UTC, less the real instant.
    const std::int64_t as_utc =
        days_from_civil(std::int64_t{local->tm_year} + 1900, static_cast<unsigned>(local->tm_mon + 1),
                        static_cast<unsigned>(local->tm_mday)) *
            86'400 +
        local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
    return as_utc - unix_s;
}

} // namespace tvr
