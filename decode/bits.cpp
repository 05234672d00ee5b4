#include "decode/bits.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tvr {

namespace {

constexpr unsigned payload_bytes = 64;

// Eight bytes from `at`, zero past the payload's end.
inline std::uint64_t load_le(const std::uint8_t* data, unsigned at)
{
    std::uint8_t b[8] = {};
    // A fixed size where it fits: the copy is then a single load rather than a call.
    if (at + 8 <= payload_bytes)
        std::memcpy(b, data + at, 8);
    else
        std::memcpy(b, data + at, payload_bytes - at);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

inline std::uint64_t load_be(const std::uint8_t* data, unsigned at)
{
    std::uint8_t b[8] = {};
    // A fixed size where it fits: the copy is then a single load rather than a call.
    if (at + 8 <= payload_bytes)
        std::memcpy(b, data + at, 8);
    else
        std::memcpy(b, data + at, payload_bytes - at);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return v;
}

} // namespace

BitField::BitField(const SignalLayout& layout)
    : layout_(layout), factor_(layout.factor), offset_(layout.offset)
{
    const unsigned length = layout.length;
    if (length < 1 || length > 64)
        throw std::runtime_error("Signal length " + std::to_string(length) + " is outside 1..64");
    if (layout.type == ValueType::Float32 && length != 32)
        throw std::runtime_error("A float signal is 32 bits long, not " + std::to_string(length));
    if (layout.type == ValueType::Float64 && length != 64)
        throw std::runtime_error("A double signal is 64 bits long, not " + std::to_string(length));
    unsigned last_byte = 0;
    if (layout.order == ByteOrder::Intel) {
        const unsigned last_bit = layout.start_bit + length - 1;
        first_byte_ =
            static_cast<std::uint8_t>(layout.start_bit / 8 < payload_bytes ? layout.start_bit / 8 : 0);
        shift_ = static_cast<std::uint8_t>(layout.start_bit % 8);
        last_byte = last_bit / 8;
    } else {
        // Bits counted from the first byte's most significant bit: the signal runs from its MSB to
        // `length - 1` positions further.
        const unsigned msb = (layout.start_bit / 8) * 8 + (7 - layout.start_bit % 8);
        const unsigned lsb = msb + length - 1;
        first_byte_ = static_cast<std::uint8_t>(msb / 8 < payload_bytes ? msb / 8 : 0);
        shift_ = static_cast<std::uint8_t>(msb % 8);
        last_byte = lsb / 8;
    }
    if (last_byte >= payload_bytes)
        throw std::runtime_error("Signal at start bit " + std::to_string(layout.start_bit) + " with length " +
                                 std::to_string(length) + " reaches past the 64th byte");
    bytes_needed_ = static_cast<std::uint8_t>(last_byte + 1);
}

std::uint64_t BitField::bits(const std::uint8_t* data) const
{
    const unsigned length = layout_.length;
    std::uint64_t v;
    if (layout_.order == ByteOrder::Intel) {
        v = load_le(data, first_byte_) >> shift_;
        if (shift_ + length > 64) // the ninth byte holds the top bits
            v |= static_cast<std::uint64_t>(data[first_byte_ + 8]) << (64 - shift_);
        if (length < 64)
            v &= (std::uint64_t{1} << length) - 1;
    } else {
        v = (load_be(data, first_byte_) << shift_) >> (64 - length);
        if (shift_ + length > 64) // the ninth byte holds the low bits
            v |= static_cast<std::uint64_t>(data[first_byte_ + 8]) >> (72 - shift_ - length);
    }
    if (layout_.type == ValueType::Signed && length < 64) {
        const std::uint64_t sign = std::uint64_t{1} << (length - 1);
        v = (v ^ sign) - sign;
    }
    return v;
}

double BitField::raw(std::uint64_t bits) const
{
    switch (layout_.type) {
    case ValueType::Unsigned:
        return static_cast<double>(bits);
    case ValueType::Signed:
        return static_cast<double>(static_cast<std::int64_t>(bits));
    case ValueType::Float32:
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    case ValueType::Float64:
        return std::bit_cast<double>(bits);
    }
    return 0;
}

} // namespace tvr
