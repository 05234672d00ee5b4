// A CAN error frame as the trace formats carry it. The frame model (core/frame.h) has no error frame:
// the window leaves them out, but conversion hands them from reader to writer like frames and marks.
//
// The record holds the error as Linux SocketCAN reports it (can-utils' linux/can/error.h), which is
// what candump logs store: the identifier bits below the error flag 0x20000000 are the error class,
// the 8 data bytes its details. Each format keeps what maps:
//   candump log   all of it: class, 8 bytes, direction (newer files' T/R)
//   TRC           the five bytes of an ER line (error type, direction, position, RX and TX error
//                 counters) and the line's Rx/Tx column; see trc_error_bytes()
//   BLF           the time and channel only; see blf_error_kept()
//   ASC           the time and channel only ("<seconds> <channel> ErrorFrame"); see asc_error_kept()
// LIN CSV has no error frames and leaves them out (TraceFormat::carries).
#pragma once

#include <cstdint>

namespace tvr {

// The error flag of a SocketCAN identifier; the 29 bits below it are the error class.
inline constexpr std::uint32_t can_error_flag = 0x20000000;
inline constexpr std::uint32_t can_error_class_mask = 0x1FFFFFFF;

// Error classes (bits of ErrorFrameEvent::error_class), as SocketCAN numbers them.
enum CanErrorClass : std::uint32_t {
    CanErrTxTimeout = 0x001, // data[0..3]
    CanErrLostArb = 0x002,   // data[0]: the bit
    CanErrCtrl = 0x004,      // data[1]: controller state
    CanErrProt = 0x008,      // data[2]: type, data[3]: location
    CanErrTrx = 0x010,       // data[4]: transceiver state
    CanErrAck = 0x020,
    CanErrBusOff = 0x040,
    CanErrBusError = 0x080,
    CanErrRestarted = 0x100,
    CanErrCnt = 0x200, // data[6]: TX error counter, data[7]: RX error counter
};

// Protocol error types in data[2].
enum CanErrProtType : std::uint8_t {
    CanErrProtBit = 0x01,
    CanErrProtForm = 0x02,
    CanErrProtStuff = 0x04,
    CanErrProtBit0 = 0x08,
    CanErrProtBit1 = 0x10,
    CanErrProtOverload = 0x20,
    CanErrProtActive = 0x40,
    CanErrProtTx = 0x80, // the error happened while sending
};

struct ErrorFrameEvent {
    // Readers: nanoseconds since the trace's time zero (as a frame's time). Writers: ticks of
    // WriterSettings::tick_hz.
    std::uint64_t time = 0;
    std::uint8_t bus = 0; // CAN 0..63
    bool tx = false;      // reported while the logger was sending (formats with a direction)
    std::uint32_t error_class = CanErrBusError; // 29 bits, never the flag
    std::uint8_t data[8] = {};
};

bool operator==(const ErrorFrameEvent& a, const ErrorFrameEvent& b);

// Throws std::runtime_error "Invalid error frame" for a bus above 63 or class bits above 29.
void validate(const ErrorFrameEvent& event);

// The five data bytes of a TRC error frame line: error type (1 bit, 2 form, 4 stuff, 8 other),
// direction (0 sending, 1 receiving), position (the protocol error's location code, the numbering
// SocketCAN shares with the controller's error code capture), RX error counter, TX error counter.
void trc_error_bytes(const ErrorFrameEvent& event, std::uint8_t out[5]);
// The error of those bytes: always a bus error; a protocol error when type or position say more than
// "other error"; error counters when either is not zero. `count` bytes (0..5) were given.
void error_from_trc(const std::uint8_t* bytes, unsigned count, ErrorFrameEvent& event);

// What of an error frame TRC, BLF and ASC keep: the event as their writer writes it and their reader reads
// it back (time and bus unchanged).
void trc_error_kept(ErrorFrameEvent& event);
void blf_error_kept(ErrorFrameEvent& event);
void asc_error_kept(ErrorFrameEvent& event);

} // namespace tvr
