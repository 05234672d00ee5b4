#include "core/protocol.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

std::uint16_t u16_at(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32_at(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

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

}  // namespace

CaptureInfo capture_info(const std::uint8_t* reply, std::size_t reply_size)
{
    if (reply_size != capability_reply_size || std::memcmp(reply, "TVR3", 4) != 0 ||
        u16_at(reply + 4) != capability_version || !known_layout(u16_at(reply + 6)))
        throw std::runtime_error("Unsupported capture capability reply");
    CaptureInfo info;
    info.timestamp_hz = u32_at(reply + 8);
    info.features = u32_at(reply + 12);
    info.capacity = u32_at(reply + 16);
    info.lost = u32_at(reply + 20);
    info.lost_aux = u32_at(reply + 24);
    info.queued = u32_at(reply + 28);
    if (info.timestamp_hz == 0 || info.capacity == 0 || info.queued > info.capacity)
        throw std::runtime_error("Invalid capture capabilities");
    return info;
}

CaptureBatch capture_batch(const std::uint8_t* reply, std::size_t reply_size)
{
    if (reply_size < batch_header_size || std::memcmp(reply, "TVB3", 4) != 0)
        throw std::runtime_error("Invalid capture batch format");
    const std::uint16_t layout = u16_at(reply + 18);
    if (!known_layout(layout))
        throw std::runtime_error("Invalid capture batch format");

    CaptureBatch batch;
    batch.sequence = u32_at(reply + 4);
    batch.info.lost = u32_at(reply + 8);
    batch.info.lost_aux = u32_at(reply + 12);
    const std::uint16_t count = u16_at(reply + 16);
    batch.info.timestamp_hz = u32_at(reply + 20);
    const std::uint32_t status = u32_at(reply + 24);
    batch.info.queued = u32_at(reply + 28);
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
        f.id = u32_at(r);
        f.raw_tick = u32_at(r + 4);
        f.flags = u16_at(r + 8);
        f.bus = r[10];
        f.length = r[11];
        f.pid = r[12];
        f.checksum = r[13];
        f.checksum_type = r[14];
        f.errors = r[15];
        f.tx = (f.flags & Tx) != 0;
        // The record rules are exactly the frame rules, in the same order and with the same texts.
        // A plain classic standard frame, the common case, passes them all without the call.
        if (!plain_classic(f))
            validate(f);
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

}  // namespace tvr
