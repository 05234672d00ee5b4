// Durations, sizes and times of day as users type them in conditions and options.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tvr {

// "10s", "500ms", "10m", "1.5h", "2d", or a plain number of seconds; none when not one of these or
// not positive (zero is accepted when `zero` is set).
std::optional<double> parse_duration(std::string_view text, bool zero = false);
// "20GB", "512MB", "250kB", "1TB", "4096B" or a plain number of bytes; units count in 1024s as the
// recording's split sizes do. None when not one of these, zero or beyond 2^63.
std::optional<std::uint64_t> parse_size(std::string_view text);
// "22:00" or "06:30:15": seconds since midnight; none when not a time of day.
std::optional<std::uint32_t> parse_time_of_day(std::string_view text);

} // namespace tvr
