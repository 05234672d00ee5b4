// Transport messages as CSV, as tracelet-decode --transport writes them.
#pragma once

#include "decode/decoder.h"
#include "decode/transport/transport_message.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

inline constexpr std::string_view transport_csv_header =
    "time,bus,protocol,source,target,pgn_or_service,length,summary,data\n";

// One row: time in seconds with six decimals (`rate` ticks per second), the bus from 1, the
// endpoints, the service or PGN, the length received, the summary and the payload in hex.
void append_transport_row(std::string& out, const TransportMessage& m, std::uint32_t rate,
                          const Decoder* decoder = nullptr);

} // namespace tvr
