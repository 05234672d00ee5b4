// How many bits a frame occupies on its bus, stuff bits counted from the frame's actual bits.
//
// Classic CAN (ISO 11898-1), bits from the start of frame:
//   base      SOF, 11 identifier bits, RTR, IDE, r0, 4 DLC bits                          19
//   extended  SOF, 11 identifier bits, SRR, IDE, 18 identifier bits, RTR, r1, r0, DLC    39
//   then 8 bits a data byte (none for a remote request), the 15-bit CRC; bit stuffing (a bit of the
//   other value after five equal bits) covers everything from SOF to the CRC's last bit. Then CRC
//   delimiter, ACK slot, ACK delimiter, 7 bits end of frame and the 3-bit interframe space: 13 more.
// CAN FD:
//   base      SOF, 11 identifier bits, RRS, IDE, FDF, res, BRS | ESI, 4 DLC bits          17 | 5
//   extended  SOF, 11, SRR, IDE, 18, RRS, FDF, res, BRS | ESI, DLC                        36 | 5
//   then the data bytes with dynamic stuffing as above up to the data's end; the 4-bit stuff count
//   and the CRC (17 bits up to 16 data bytes, else 21) carry fixed stuff bits instead: one before the
//   stuff count and one after every 4 bits, 6 or 7 in all. The CRC delimiter, ACK and the rest are
//   the same 13 bits. With the bit-rate switch the bits from ESI to the CRC's end go at the data bit
//   rate, everything before and after at the nominal one.
// LIN: break and its delimiter (14 bits), sync and protected identifier (10 bits each), then 10 bits
//   for every data byte and the checksum: the nominal frame length, with no inter-byte space.
#pragma once

#include <cstdint>

namespace tvr {

struct Frame;

struct FrameBits {
    std::uint32_t nominal = 0; // bits at the nominal bit rate, stuff bits and interframe space included
    std::uint32_t data = 0;    // bits at the data bit rate (CAN FD with the bit-rate switch)
    std::uint32_t stuff = 0;   // stuff bits among them, dynamic and fixed

    friend bool operator==(const FrameBits&, const FrameBits&) = default;
};

namespace detail {
// The three counts in one word (16 bits each from the bottom: nominal, data, stuff): a record returned
// from a function of several branches is put together in memory field by field and read back as one
// word, a stall that cost more than the counting.
std::uint64_t packed_frame_bits(const Frame& frame);
} // namespace detail

inline FrameBits frame_bits(const Frame& frame)
{
    const std::uint64_t p = detail::packed_frame_bits(frame);
    return {static_cast<std::uint32_t>(p & 0xFFFF), static_cast<std::uint32_t>((p >> 16) & 0xFFFF),
            static_cast<std::uint32_t>(p >> 32)};
}

// The 15-bit CRC of a classic CAN frame, over the bits from SOF to the data's end.
std::uint16_t can_crc15(const Frame& frame);

// The data length code of a payload length; a CAN FD length between the steps takes the next step.
std::uint8_t length_code(const Frame& frame);
// The payload bytes sent for a length code (CAN FD's steps above 8).
unsigned code_length(std::uint8_t code, bool fd);

} // namespace tvr
