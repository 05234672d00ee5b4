// The LIN CSV trace format: one row per LIN frame after a fixed header row. Rows end in "\r\n".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

inline constexpr std::string_view lin_csv_header =
    "time_seconds,bus,id_hex,pid_hex,length,data_hex,checksum_hex,checksum_type,errors,marker_bits\r\n";

// One row for the frame with the seconds at `rate` ticks per second. Validates the frame first (its
// message propagates), then throws "Invalid timestamp rate" for rate 0.
std::string lin_csv(const Frame& frame, std::uint32_t rate);

} // namespace tvr
