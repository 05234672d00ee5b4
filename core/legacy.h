// Legacy 16-byte CAN records delivered by older logger firmware.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

inline constexpr std::uint32_t legacy_record_size = 16;

// A record whose identifier is above 0x7FF: a legacy record has no extended flag, so no frame can
// carry it. It is left out of the block and counted.
inline constexpr const char* legacy_identifier_text =
    "Invalid legacy CAN record: 11-bit identifier above 0x7FF";

// The frames of a block in record order, and the records left out of it.
struct LegacyBlock {
    std::vector<Frame> frames;
    std::uint32_t bad_records = 0;
};

// Decodes a whole block of records, little-endian:
//   0..1 identifier, 2 bus byte (0, 1, or 9 = bus 1 transmitted), 3 length 0..8, 4..7 device tick,
//   8..15 payload (all eight bytes always kept).
// A record with an identifier above 0x7FF is a bad record (legacy_identifier_text). For the rest,
// either every record decodes or it throws std::runtime_error:
//   "Incomplete CAN record: USB/file length is not a multiple of 16 bytes"
//   "Invalid legacy CAN record: expected bus byte 0, 1 or 9 and length 0..8"
LegacyBlock decode(const std::uint8_t* bytes, std::uint32_t count);

// The status text after `count` bad records in one capture.
std::string bad_record_notice(std::uint64_t count);

} // namespace tvr
