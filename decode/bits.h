// Signal bit fields: where a signal's bits sit in a payload and how they read as a number.
// Usable on its own for signals typed in by hand (start bit, length, byte order, sign, scaling).
#pragma once

#include <cstdint>

namespace tvr {

enum class ByteOrder : std::uint8_t {
    Intel,    // little endian; the start bit is the least significant bit
    Motorola, // big endian; the start bit is the most significant bit (DBC numbering)
};

enum class ValueType : std::uint8_t { Unsigned, Signed, Float32, Float64 };

// A signal as written in a database or typed in by a user.
struct SignalLayout {
    std::uint16_t start_bit = 0; // bit k is bit k % 8 of byte k / 8
    std::uint8_t length = 1;     // 1..64; 32 for Float32, 64 for Float64
    ByteOrder order = ByteOrder::Intel;
    ValueType type = ValueType::Unsigned;
    double factor = 1;
    double offset = 0;
};

// A layout prepared for extraction. Built once per signal; extraction is then a load and two shifts.
class BitField {
public:
    BitField() = default;
    // Throws std::runtime_error with the user-facing text when the layout cannot describe a signal
    // (length 0 or above 64, a float of the wrong length, bits past the 64th byte).
    explicit BitField(const SignalLayout& layout);

    // Payload bytes a frame needs to hold every bit of the signal.
    std::uint8_t bytes_needed() const { return bytes_needed_; }
    bool fits(std::uint8_t frame_length) const { return frame_length >= bytes_needed_; }

    // The signal's bits as an unsigned number, sign-extended to 64 bits for signed signals. `data`
    // holds 64 bytes (a frame's payload); only the first bytes_needed() are read for the result.
    std::uint64_t bits(const std::uint8_t* data) const;

    // The raw value as a number: the integer, or the IEEE value for float signals.
    double raw(std::uint64_t bits) const;
    double physical(std::uint64_t bits) const { return raw(bits) * factor_ + offset_; }

    const SignalLayout& layout() const { return layout_; }

private:
    SignalLayout layout_;
    std::uint8_t first_byte_ = 0; // lowest byte index of the signal
    std::uint8_t shift_ = 0;      // Intel: bit of first_byte_ holding the LSB; Motorola: bits above the MSB
    std::uint8_t bytes_needed_ = 1;
    double factor_ = 1;
    double offset_ = 0;
};

} // namespace tvr
