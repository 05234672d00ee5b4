// Legacy 16-byte CAN records delivered by older logger firmware.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <vector>

namespace tvr {

inline constexpr std::uint32_t legacy_record_size = 16;

// Decodes a whole block of records, little-endian:
//   0..1 identifier, 2 bus byte (0, 1, or 9 = bus 1 transmitted), 3 length 0..8, 4..7 device tick,
//   8..15 payload (all eight bytes always kept).
// Either every record decodes or it throws std::runtime_error:
//   "Incomplete CAN record: USB/file length is not a multiple of 16 bytes"
//   "Invalid legacy CAN record: expected bus byte 0, 1 or 9 and length 0..8"
std::vector<Frame> decode(const std::uint8_t* bytes, std::uint32_t count);

} // namespace tvr
