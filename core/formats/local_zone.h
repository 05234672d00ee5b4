// The local time zone, for formats whose dates are local time of day without a zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tvr {

// The local calendar time at `unix_s` (seconds since 1970-01-01 UTC); none when the system cannot
// tell (a time outside its range).
std::optional<std::tm> local_calendar(std::int64_t unix_s);

// Seconds the local zone is ahead of UTC at `unix_s`, daylight saving included; 0 when unknown.
std::int64_t local_zone_offset_s(std::int64_t unix_s);

// An instant as the local calendar reads it, in nanoseconds since 1970-01-01 of that calendar, and
// back. The hour that comes twice when clocks go back reads back as its second coming.
std::int64_t local_from_unix_ns(std::int64_t unix_ns);
std::int64_t unix_from_local_ns(std::int64_t local_ns);

} // namespace tvr
