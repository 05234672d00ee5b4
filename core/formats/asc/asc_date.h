// The date of an ASC file's "date" and "Begin Triggerblock" lines: the local time of day at which
// the file's times count from.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvr {

// The date after the keyword, in the forms Vector tools, python-can and other writers use:
//   Mon Jan 3 10:15:30.123 am 2027        12-hour clock with milliseconds
//   Wed Jun 30 03:48:33 pm 2021           without milliseconds
//   Tue Jan 07 13:14:48.626 am 2020       an hour above 12 is on the 24-hour clock whatever follows
//   Sam Sep 30 15:06:13.191 2017          24-hour clock, German day name
//   Di Okt 1 08:00:00.000 vorm. 2024      German month names (Mär or Mrz, Mai, Okt, Dez) and AM/PM
// The day name may be missing; digits past the ninth decimal are dropped. `local_ns` is nanoseconds
// since 1970-01-01 of the local calendar. False for any other text, a day the month has not, or a
// year outside 1970..2261.
bool parse_asc_date(std::string_view text, std::int64_t& local_ns);

} // namespace tvr
