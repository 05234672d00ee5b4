// The frame and marker records shared by every layer, and the capture timeline.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace tvr {

// Flag bits of Frame::flags.
enum FrameFlag : std::uint16_t {
    Extended = 0x0001, // 29-bit identifier
    FD = 0x0002,       // CAN FD frame
    BRS = 0x0004,      // bit-rate switch (CAN FD only)
    ESI = 0x0008,      // error state indicator (CAN FD only)
    RTR = 0x0010,      // remote request (classic CAN only)
    Tx = 0x0020,       // transmitted by the logger
    LIN = 0x0040,      // LIN frame
};

// A trace may carry CAN buses 0..63 (channels 1..64 of other tools); a logger has three.
inline constexpr std::uint32_t trace_bus_count = 64;
inline constexpr std::uint32_t device_can_bus_count = 3;

// Bits 7 and 8 are reserved and accepted; bits 9 and up must be clear.
inline constexpr std::uint16_t frame_flags_must_be_zero = 0xFE00;

// LIN error bits of Frame::errors.
enum LinError : std::uint8_t {
    LinParity = 0x01,
    LinChecksum = 0x02,
    LinUart = 0x04,
    LinLength = 0x08,
    LinNoResponse = 0x10,
    LinSync = 0x20,
};

// One bus message of any kind. A plain value: the payload is inline and frames are copied by value.
// Producers start from an all-zero frame (Frame{}) and fill what they know.
struct Frame {
    std::uint32_t id = 0;    // 11/29-bit CAN identifier or LIN identifier 0..63, never flag bits
    std::uint8_t bus = 0;    // CAN 0..63 (a logger's 0..2), LIN 0..1
    std::uint8_t length = 0; // payload bytes (not the FD length code)
    // A classic frame's length code when it is 9 to 15 (CAN allows them; the payload is then 8 bytes),
    // as the trace said; 0 for every other frame.
    std::uint8_t dlc = 0;
    std::uint32_t raw_tick = 0; // device counter at reception, wraps modulo 2^32
    std::uint8_t data[64] = {}; // only the first `length` bytes are meaningful
    std::uint16_t flags = 0;
    // The four LIN fields are consecutive: the device sends them as one little-endian word.
    std::uint8_t pid = 0;
    std::uint8_t checksum = 0;
    std::uint8_t checksum_type = 0; // 1 classic, 2 enhanced, 3 ambiguous, other unknown
    std::uint8_t errors = 0;
    // Capture ticks since the first frame, set by Timeline::append. A trace reader stores nanoseconds
    // here until place_markers (core/formats/trace_marks.h) converts them to ticks.
    std::uint64_t time = 0;
    std::uint8_t marker_bits = 0; // bit k-1 set when mark k was placed here
    bool tx = false;

    bool is_lin() const { return (flags & LIN) != 0; }
    bool is_tx() const { return tx || (flags & Tx) != 0; }
};

static_assert(std::is_trivially_copyable_v<Frame>);
static_assert(sizeof(Frame) == 104, "Frame layout changed; check the retained-memory figures");

// One user mark (1, 2 or 3) placed on the newest retained frame.
struct MarkerEvent {
    std::uint32_t frame = 0; // index into the retained frames, kept in step when old frames are dropped
    std::uint64_t time = 0;  // that frame's time
    std::uint32_t number = 0;
};

// The user-facing text of what makes the frame inconsistent; nullptr when it is valid.
const char* frame_fault(const Frame& frame);
// Throws std::runtime_error with that text when the frame is inconsistent.
void validate(const Frame& frame);
// True when validate would accept the frame (for readers that count bad frames rather than throw).
inline bool valid(const Frame& frame)
{
    return frame_fault(frame) == nullptr;
}

// The message definition independent of the bus: id, bit 31 for extended, bit 30 for LIN.
constexpr std::uint32_t definition_id(const Frame& frame)
{
    return frame.id | ((frame.flags & Extended) ? 0x80000000u : 0u) |
           ((frame.flags & LIN) ? 0x40000000u : 0u);
}

using MessageKey = std::pair<std::uint32_t, std::uint32_t>;

// Key of the per-message statistics: bus first, then definition id.
constexpr MessageKey message_key(const Frame& frame)
{
    return {frame.bus, definition_id(frame)};
}

// Extends the device's 32-bit counter to a 64-bit capture time.
struct Timeline {
    bool started = false;
    std::uint32_t last_raw = 0;
    std::uint64_t elapsed = 0;

    // Sets frame.time from frame.raw_tick; throws when the counter went backwards (nothing changes then).
    void append(Frame& frame);
};

} // namespace tvr
