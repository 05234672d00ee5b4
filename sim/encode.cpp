#include "sim/encode.h"

#include <algorithm>
#include <cstring>

namespace tvr::sim {

namespace {

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::array<std::uint8_t, identity_reply_size> encode_identity(const DeviceInfo& info)
{
    std::array<std::uint8_t, identity_reply_size> out{};
    put32(out.data(), info.hardware_id);
    put32(out.data() + 4, info.features);
    put32(out.data() + 8, info.protocol);
    return out;
}

std::array<std::uint8_t, capability_reply_size> encode_capabilities(const CapabilityFields& fields)
{
    std::array<std::uint8_t, capability_reply_size> out{};
    std::memcpy(out.data(), fields.magic.data(), 4);
    put16(out.data() + 4, fields.version);
    put16(out.data() + 6, fields.layout);
    put32(out.data() + 8, fields.info.timestamp_hz);
    put32(out.data() + 12, fields.info.features);
    put32(out.data() + 16, fields.info.capacity);
    put32(out.data() + 20, fields.info.lost);
    put32(out.data() + 24, fields.info.lost_aux);
    put32(out.data() + 28, fields.info.queued);
    return out;
}

std::size_t record_size(const Frame& frame, std::uint16_t layout)
{
    return record_header_size + payload_area(layout, frame.length);
}

void append_record(std::vector<std::uint8_t>& out, const Frame& frame, std::uint16_t layout)
{
    const std::size_t at = out.size();
    out.resize(at + record_size(frame, layout), 0);
    std::uint8_t* r = out.data() + at;
    put32(r, frame.id);
    put32(r + 4, frame.raw_tick);
    put16(r + 8, frame.flags);
    r[10] = frame.bus;
    r[11] = frame.length;
    r[12] = frame.pid;
    r[13] = frame.checksum;
    r[14] = frame.checksum_type;
    r[15] = frame.errors;
    std::memcpy(r + record_header_size, frame.data, std::min<std::size_t>(frame.length, sizeof frame.data));
}

std::vector<std::uint8_t> encode_batch(const BatchHeader& header, std::span<const Frame> frames)
{
    std::vector<std::uint8_t> out(batch_header_size, 0);
    const auto count = static_cast<std::uint16_t>(header.count >= 0 ? header.count : frames.size());
    std::memcpy(out.data(), header.magic.data(), 4);
    put32(out.data() + 4, header.sequence);
    put32(out.data() + 8, header.lost);
    put32(out.data() + 12, header.lost_aux);
    put16(out.data() + 16, count);
    put16(out.data() + 18, header.layout);
    put32(out.data() + 20, header.timestamp_hz);
    put32(out.data() + 24, header.status);
    put32(out.data() + 28,
          header.exact_queued ? header.queued : std::max<std::uint32_t>(header.queued, count));
    for (const Frame& f : frames)
        append_record(out, f, header.layout);
    return out;
}

std::array<std::uint8_t, control_reply_size> encode_control_reply(bool accepted)
{
    return {static_cast<std::uint8_t>(accepted ? 1 : 0), 0, 0, 0};
}

bool fits_legacy_record(const Frame& frame)
{
    constexpr std::uint16_t unsupported = Extended | FD | BRS | ESI | RTR | LIN;
    if ((frame.flags & unsupported) || frame.id > 0xFFFF || frame.length > 8 || frame.bus > 1)
        return false;
    return !frame.is_tx() || frame.bus == 1;
}

std::array<std::uint8_t, 16> encode_legacy_record(const Frame& frame)
{
    std::array<std::uint8_t, 16> out{};
    put16(out.data(), static_cast<std::uint16_t>(frame.id));
    out[2] = frame.is_tx() ? 9 : frame.bus;
    out[3] = frame.length;
    put32(out.data() + 4, frame.raw_tick);
    std::memcpy(out.data() + 8, frame.data, 8);
    return out;
}

std::vector<std::uint8_t> encode_legacy(std::span<const Frame> frames)
{
    std::vector<std::uint8_t> out;
    out.reserve(frames.size() * 16);
    for (const Frame& f : frames) {
        const auto record = encode_legacy_record(f);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

} // namespace tvr::sim
