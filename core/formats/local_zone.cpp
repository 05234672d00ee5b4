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

namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;

std::int64_t offset_ns(std::int64_t unix_ns)
{
    // Seconds rounded down, so that an instant just before 1970 asks about the right second.
    const std::int64_t s = unix_ns >= 0 ? unix_ns / ns_per_s : -((-unix_ns + ns_per_s - 1) / ns_per_s);
    return local_zone_offset_s(s) * ns_per_s;
}

} // namespace

std::int64_t local_from_unix_ns(std::int64_t unix_ns)
{
    return unix_ns + offset_ns(unix_ns);
}

std::int64_t unix_from_local_ns(std::int64_t local_ns)
{
    // A first guess with the offset at the local reading taken as an instant, then the offset at that
    // guess (they differ only near a daylight-saving change).
    const std::int64_t guess = local_ns - offset_ns(local_ns);
    return local_ns - offset_ns(guess);
}

} // namespace tvr
