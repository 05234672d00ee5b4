// Legacy record blocks from arbitrary bytes: the whole block decodes or one of the two failures is
// thrown, and every decoded frame obeys the record mapping.
#include "core/legacy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // Exact-size copy so that any read past the block is seen.
    auto exact = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) {
        std::memcpy(exact.get(), data, size);
    }
    tvr::LegacyBlock block;
    try {
        block = tvr::decode(exact.get(), static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error& e) {
        const bool incomplete =
            std::strcmp(e.what(), "Incomplete CAN record: USB/file length is not a multiple of 16 bytes") ==
            0;
        const bool invalid =
            std::strcmp(e.what(), "Invalid legacy CAN record: expected bus byte 0, 1 or 9 and length 0..8") ==
            0;
        if (incomplete != (size % 16 != 0) || !(incomplete || invalid)) {
            std::abort();
        }
        return 0;
    }
    const std::vector<tvr::Frame>& frames = block.frames;
    if (size % 16 != 0 || frames.size() + block.bad_records != size / 16) {
        std::abort();
    }
    // Every record is a frame, in order, or a bad record of an identifier above 0x7FF.
    std::size_t at = 0;
    for (const tvr::Frame& f : frames) {
        while (data[16 * at + 1] > 0x07) {
            ++at; // identifier above 0x7FF: left out
        }
        const std::uint8_t* r = data + 16 * at++;
        const bool tx = r[2] == 9;
        if (f.id > 0x7FF || f.id != static_cast<std::uint32_t>(r[0] | (r[1] << 8)) || f.bus > 1 ||
            f.length > 8 || f.tx != tx || f.flags != (tx ? tvr::Tx : 0) ||
            std::memcmp(f.data, r + 8, 8) != 0 || f.time != 0) {
            std::abort();
        }
    }
    return 0;
}
