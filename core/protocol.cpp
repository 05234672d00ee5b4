#include "core/protocol.h"

#include "core/little_endian.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

using detail::load_le16;
using detail::load_le32;

bool known_layout(std::uint16_t layout)
{
    return layout == layout_fixed || layout == layout_compact;
}

// No flag but Tx or the reserved bits, a standard identifier, a classic length: valid by every rule.
bool plain_classic(const Frame& f)
{
    constexpr std::uint16_t allowed = Tx | 0x0180;
    return (f.flags & ~allowed) == 0 && f.id <= 0x7FF && f.bus <= 2 && f.length <= 8;
}

} // namespace

CaptureInfo capture_info(const std::uint8_t* reply, std::size_t reply_size)
{
    if (reply_size != capability_reply_size || std::memcmp(reply, "TVR3", 4) != 0 ||
        load_le16(reply + 4) != capability_version || !known_layout(load_le16(reply + 6)))
        throw std::runtime_error("Unsupported capture capability reply");
    CaptureInfo info;
    info.timestamp_hz = load_le32(reply + 8);
    info.features = load_le32(reply + 12);
    info.capacity = load_le32(reply + 16);
    info.lost = load_le32(reply + 20);
    info.lost_aux = load_le32(reply + 24);
    info.queued = load_le32(reply + 28);
    if (info.timestamp_hz == 0 || info.capacity == 0 || info.queued > info.capacity)
        throw std::runtime_error("Invalid capture capabilities");
    return info;
}

CaptureBatch capture_batch(const std::uint8_t* reply, std::size_t reply_size)
{
    if (reply_size < batch_header_size || std::memcmp(reply, "TVB3", 4) != 0)
        throw std::runtime_error("Invalid capture batch format");
    const std::uint16_t layout = load_le16(reply + 18);
    if (!known_layout(layout))
        throw std::runtime_error("Invalid capture batch format");

    CaptureBatch batch;
    batch.sequence = load_le32(reply + 4);
    batch.info.lost = load_le32(reply + 8);
    batch.info.lost_aux = load_le32(reply + 12);
    const std::uint16_t count = load_le16(reply + 16);
    batch.info.timestamp_hz = load_le32(reply + 20);
    const std::uint32_t status = load_le32(reply + 24);
    batch.info.queued = load_le32(reply + 28);
    if (batch.sequence == 0 || batch.info.timestamp_hz == 0 || batch.info.queued < count || status > 1)
        throw std::runtime_error("Invalid capture batch accounting");
    batch.status_flag = status == 1;

    // The header's count is untrusted: size the list by what the bytes can hold. Every record takes
    // at least 16 bytes, so a count beyond that bound fails with "Truncated frame header" before
    // its slot would be needed, and a batch that decodes has exactly `count` frames.
    batch.frames.resize(std::min<std::size_t>(count, (reply_size - batch_header_size) / record_header_size));
    std::size_t pos = batch_header_size;
    for (unsigned i = 0; i < count; ++i) {
        if (reply_size - pos < record_header_size)
            throw std::runtime_error("Truncated frame header");
        const std::uint8_t* r = reply + pos;
        Frame& f = batch.frames[i];
        f.id = load_le32(r);
        f.raw_tick = load_le32(r + 4);
        f.flags = load_le16(r + 8);
        f.bus = r[10];
        f.length = r[11];
        f.pid = r[12];
        f.checksum = r[13];
        f.checksum_type = r[14];
        f.errors = r[15];
        f.tx = (f.flags & Tx) != 0;
        // The record rules are exactly the frame rules, in the same order and with the same texts.
        // A plain classic standard frame, the common case, passes them all without the call.
        if (!plain_classic(f)) {
            // The logger's buses are fewer than a trace's: its bus is checked first, as rule 1.
            if (f.bus >= device_can_bus_count)
                throw std::runtime_error("Invalid capture frame");
            validate(f);
        }
        const std::size_t area = payload_area(layout, f.length);
        if (reply_size - pos - record_header_size < area)
            throw std::runtime_error("Truncated frame payload");
        std::memcpy(f.data, r + record_header_size, f.length);
        pos += record_header_size + area;
    }
    if (pos != reply_size)
        throw std::runtime_error("Unexpected trailing capture bytes");
    return batch;
}

} // namespace tvr
