// One message that a transport protocol carried (a J1939 transport session, an ISO-TP exchange, or a
// single frame of a protocol message worth a row of its own), as the reassemblers hand it over.
#pragma once

#include <cstdint>
#include <span>

namespace tvr {

enum class TransportProtocol : std::uint8_t { J1939, IsoTp };

// How the message travelled.
enum class TransportMode : std::uint8_t {
    Single,     // one frame (a J1939 protocol message, an ISO-TP single frame)
    Broadcast,  // J1939 TP in broadcast (BAM)
    Connection, // J1939 TP in connection mode (RTS/CTS)
    Extended,   // J1939 extended transport protocol
    Segmented,  // ISO-TP first frame and consecutive frames
};

// What went wrong; None for a complete message. `expected` and `got` carry the numbers the fault
// names (packets, sequence numbers, bytes).
enum class TransportFault : std::uint8_t {
    None,
    Aborted,           // J1939 connection abort; `detail` is the reason
    TimedOut,          // `detail` is the TransportTimer that ran out
    WrongSequence,     // a packet or consecutive frame other than the next one
    RepeatedPacket,    // a J1939 data packet received twice
    Interrupted,       // a new message on the same connection before this one was complete
    UnexpectedData,    // a data packet or consecutive frame with no message in progress
    UnexpectedControl, // a CTS, end of message acknowledgement or flow control nobody waits for
    Overflow,          // ISO-TP flow control "overflow": the receiver refused the message
    Invalid,           // a frame that the protocol does not allow (a length it cannot have, ...)
};

// The protocols' named timers (J1939 transport: T1..T4; ISO-TP: N_Bs waiting for a flow control,
// N_Cr waiting for a consecutive frame).
enum class TransportTimer : std::uint8_t { T1, T2, T3, T4, N_Bs, N_Cr };

struct TransportMessage {
    std::uint64_t time = 0;       // of the frame that completed it or showed the fault, or the deadline
    std::uint64_t start_time = 0; // of its first frame
    std::uint8_t bus = 0;
    TransportProtocol protocol = TransportProtocol::J1939;
    TransportMode mode = TransportMode::Single;
    TransportFault fault = TransportFault::None;
    std::uint8_t detail = 0; // abort reason, timer, or an Invalid frame's kind
    bool fd = false;         // carried in CAN FD frames
    // J1939: source and destination address (0xFF: global), priority and PGN of the message.
    // ISO-TP: the sending and the receiving identifier (bit 31 set for an extended one; target
    // no_target when nothing answered), and with extended or mixed addressing the first data byte
    // of each side's frames (source_byte / target_byte, -1 without).
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::uint32_t pgn = 0;
    std::uint8_t priority = 0;
    std::int16_t source_byte = -1;
    std::int16_t target_byte = -1;
    bool mixed = false;       // ISO-TP: the byte is an address extension, not a target address
    std::uint32_t length = 0; // announced length in bytes; data may hold fewer after a fault
    std::uint32_t expected = 0;
    std::uint32_t got = 0;
    std::span<const std::uint8_t> data;    // valid during the call only
    std::span<const std::uint64_t> frames; // the sequence numbers given with its frames, in order
};

inline constexpr std::uint32_t no_target = 0xFFFFFFFFu;

class TransportSink {
public:
    virtual void message(const TransportMessage& message) = 0;

protected:
    ~TransportSink() = default;
};

} // namespace tvr
