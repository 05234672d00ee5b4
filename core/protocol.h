// The capture wire protocol: the vendor requests on endpoint 0 and the parsers of the capability and
// batch replies. The parsers are pure functions over the received bytes; they keep no state.
//
// Requests (all little-endian; bmRequestType 0x80 except start-main, which is 0x00 with no data):
//   14 identity           wValue 0, wIndex 0, 12 bytes                  500 ms
//   18 start main         wValue 1, wIndex 0, 0 bytes (must move none)  1000 ms
//   21 legacy read        1024 bytes of 16-byte records                 100 ms
//   23 capabilities       32-byte "TVR3" reply, stall = no protocol     500 ms
//   24 read batch         32..1024-byte "TVB3" batch                    500 ms
//   25 acknowledge batch  wValue/wIndex = sequence low/high, 4 bytes    500 ms
//   26 capture control    wValue 1 start / 0 stop / 2 teardown, wIndex LIN baud, 4 bytes
//                         500 ms (200 ms during teardown)
#pragma once

#include "core/control_transfer.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr {

inline constexpr std::uint8_t request_type_in = 0x80;
inline constexpr std::uint8_t request_type_out = 0x00;

// bRequest codes.
inline constexpr std::uint8_t request_identity = 14;
inline constexpr std::uint8_t request_start_main = 18;
inline constexpr std::uint8_t request_legacy_read = 21;
inline constexpr std::uint8_t request_capabilities = 23;
inline constexpr std::uint8_t request_read_batch = 24;
inline constexpr std::uint8_t request_acknowledge_batch = 25;
inline constexpr std::uint8_t request_capture_control = 26;

// Time-outs in milliseconds.
inline constexpr unsigned identity_timeout_ms = 500;
inline constexpr unsigned start_main_timeout_ms = 1000;
inline constexpr unsigned legacy_read_timeout_ms = 100;
inline constexpr unsigned capabilities_timeout_ms = 500;
inline constexpr unsigned read_batch_timeout_ms = 500;
inline constexpr unsigned acknowledge_timeout_ms = 500;
inline constexpr unsigned capture_control_timeout_ms = 500;
inline constexpr unsigned teardown_timeout_ms = 200;

// Sizes in bytes.
inline constexpr std::uint16_t identity_reply_size = 12;
inline constexpr std::uint16_t capability_reply_size = 32;
inline constexpr std::uint16_t batch_header_size = 32;
inline constexpr std::uint16_t batch_max_size = 1024;
inline constexpr std::uint16_t legacy_read_size = 1024;
inline constexpr std::uint16_t control_reply_size = 4;
inline constexpr std::uint16_t record_header_size = 16;
inline constexpr std::uint16_t fixed_payload_size = 64;

// Record layouts named in the capability and batch headers.
inline constexpr std::uint16_t layout_fixed = 80;  // every record 16 + 64 bytes
inline constexpr std::uint16_t layout_compact = 0; // payload rounded up to a multiple of 4

inline constexpr std::uint16_t capability_version = 3;

// Capability feature bits.
inline constexpr std::uint32_t capture_feature_extended = 0x2;
inline constexpr std::uint32_t capture_feature_fd = 0x4;
inline constexpr std::uint32_t capture_feature_lin = 0x8;

// wValue of capture control.
enum class CaptureCommand : std::uint16_t { stop = 0, start = 1, teardown = 2 };

constexpr ControlSetup identity_setup()
{
    return {request_type_in, request_identity, 0, 0, identity_reply_size};
}
constexpr ControlSetup start_main_setup()
{
    return {request_type_out, request_start_main, 1, 0, 0};
}
constexpr ControlSetup legacy_read_setup()
{
    return {request_type_in, request_legacy_read, 0, 0, legacy_read_size};
}
constexpr ControlSetup capabilities_setup()
{
    return {request_type_in, request_capabilities, 0, 0, capability_reply_size};
}
constexpr ControlSetup read_batch_setup()
{
    return {request_type_in, request_read_batch, 0, 0, batch_max_size};
}
constexpr ControlSetup acknowledge_setup(std::uint32_t sequence)
{
    return {request_type_in, request_acknowledge_batch, static_cast<std::uint16_t>(sequence & 0xFFFF),
            static_cast<std::uint16_t>(sequence >> 16), control_reply_size};
}
constexpr ControlSetup capture_control_setup(CaptureCommand command, std::uint16_t baud = 0)
{
    return {request_type_in, request_capture_control, static_cast<std::uint16_t>(command), baud,
            control_reply_size};
}

// The sequence an acknowledge request names.
constexpr std::uint32_t acknowledged_sequence(const ControlSetup& setup)
{
    return static_cast<std::uint32_t>(setup.value) | (static_cast<std::uint32_t>(setup.index) << 16);
}

// Batch sequences never use 0: the successor of 0xFFFFFFFF is 1.
constexpr std::uint32_t next_sequence(std::uint32_t sequence)
{
    return sequence == 0xFFFFFFFF ? 1 : sequence + 1;
}

// A control reply counts only when the transfer moved exactly 4 bytes and byte 0 is 1.
constexpr bool control_accepted(int result, const std::uint8_t* reply)
{
    return result == control_reply_size && reply[0] == 1;
}

// Bytes a record's payload occupies in a batch.
constexpr std::size_t payload_area(std::uint16_t layout, std::uint8_t length)
{
    return layout == layout_fixed ? fixed_payload_size
                                  : (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
}

// The capability reply, or the running counters of a capture.
struct CaptureInfo {
    std::uint32_t timestamp_hz = 0;
    std::uint32_t features = 0;
    std::uint32_t capacity = 0;
    std::uint32_t lost = 0;
    std::uint32_t lost_aux = 0;
    std::uint32_t queued = 0;

    friend bool operator==(const CaptureInfo&, const CaptureInfo&) = default;
};

// One decoded batch. info carries timestamp_hz, lost, lost_aux and queued; features and capacity are 0.
struct CaptureBatch {
    CaptureInfo info;
    std::uint32_t sequence = 0;
    bool status_flag = false;
    std::vector<Frame> frames;
};

// Parses a capability reply of exactly 32 bytes; throws std::runtime_error with the user-facing text.
CaptureInfo capture_info(const std::uint8_t* reply, std::size_t reply_size);

// Parses a batch reply as received; returns the whole batch or throws std::runtime_error.
CaptureBatch capture_batch(const std::uint8_t* reply, std::size_t reply_size);

} // namespace tvr
