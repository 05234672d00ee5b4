// The device side of the capture wire formats: the bytes a logger sends. Written once and used by the
// simulated logger, the fuzz seeds and the tests of the host parsers.
#pragma once

#include "core/device.h"
#include "core/frame.h"
#include "core/protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvr::sim {

std::array<std::uint8_t, identity_reply_size> encode_identity(const DeviceInfo& info);

// A "TVR3" capability reply with the six fields of `info`.
struct CapabilityFields {
    CaptureInfo info;
    std::uint16_t layout = layout_compact;
    std::uint16_t version = capability_version;
    std::array<char, 4> magic{'T', 'V', 'R', '3'};
};
std::array<std::uint8_t, capability_reply_size> encode_capabilities(const CapabilityFields& fields);

// The header of a "TVB3" batch. record_count is taken from the frames unless `count` overrides it.
struct BatchHeader {
    std::uint32_t sequence = 1;
    std::uint32_t lost = 0;
    std::uint32_t lost_aux = 0;
    std::uint16_t layout = layout_compact;
    std::uint32_t timestamp_hz = 4000;
    std::uint32_t status = 0;
    std::uint32_t queued = 0; // raised to the record count when below it, unless `exact_queued`
    bool exact_queued = false;
    int count = -1; // >= 0: record_count written as given
    std::array<char, 4> magic{'T', 'V', 'B', '3'};
};

// Bytes one frame record occupies in `layout`.
std::size_t record_size(const Frame& frame, std::uint16_t layout);

// Appends one 16-byte record header and its payload area (the first `length` bytes of data, zero
// padding) to `out`. The frame is written as it is, valid or not.
void append_record(std::vector<std::uint8_t>& out, const Frame& frame, std::uint16_t layout);

std::vector<std::uint8_t> encode_batch(const BatchHeader& header, std::span<const Frame> frames);

// A control reply: byte 0 is 1 when accepted.
std::array<std::uint8_t, control_reply_size> encode_control_reply(bool accepted);

// A 16-byte legacy record. Only classic standard frames on bus 0 or 1 fit (identifier below 0x10000,
// length 0..8); a transmitted frame on bus 1 is written with bus byte 9.
bool fits_legacy_record(const Frame& frame);
std::array<std::uint8_t, 16> encode_legacy_record(const Frame& frame);
std::vector<std::uint8_t> encode_legacy(std::span<const Frame> frames);

} // namespace tvr::sim
