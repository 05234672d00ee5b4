#include "core/legacy.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tvr {

LegacyBlock decode(const std::uint8_t* bytes, std::uint32_t count)
{
    if (count % legacy_record_size != 0) {
        throw std::runtime_error("Incomplete CAN record: USB/file length is not a multiple of 16 bytes");
    }
    LegacyBlock block;
    std::vector<Frame>& frames = block.frames;
    frames.reserve(count / legacy_record_size);
    for (std::uint32_t at = 0; at < count; at += legacy_record_size) {
        const std::uint8_t* r = bytes + at;
        const std::uint8_t bus = r[2];
        const std::uint8_t length = r[3];
        if (length > 8 || (bus != 0 && bus != 1 && bus != 9)) {
            throw std::runtime_error(
                "Invalid legacy CAN record: expected bus byte 0, 1 or 9 and length 0..8");
        }
        const std::uint32_t id = static_cast<std::uint32_t>(r[0]) | static_cast<std::uint32_t>(r[1]) << 8;
        if (id > 0x7FF) {
            ++block.bad_records;
            continue;
        }
        Frame& f = frames.emplace_back();
        f.id = id;
        f.bus = bus == 9 ? 1 : bus;
        f.length = length;
        f.raw_tick = static_cast<std::uint32_t>(r[4]) | static_cast<std::uint32_t>(r[5]) << 8 |
                     static_cast<std::uint32_t>(r[6]) << 16 | static_cast<std::uint32_t>(r[7]) << 24;
        std::memcpy(f.data, r + 8, 8);
        if (bus == 9) {
            f.flags = Tx;
            f.tx = true;
        }
    }
    return block;
}

std::string bad_record_notice(std::uint64_t count)
{
    return std::string(legacy_identifier_text) + "; " + std::to_string(count) +
           (count == 1 ? " bad record" : " bad records") + " left out, capture continues.";
}

} // namespace tvr
