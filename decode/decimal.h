// Exact decimals for signal values. A database writes factors and offsets as decimals ("0.05",
// "-40"); raw × factor + offset computed in binary floating point prints as 19.150000000000002 where
// the value is 19.15. Kept as decimals, an integer raw value gives the exact decimal instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvr {

// mantissa × 10^exponent.
struct Decimal {
    std::int64_t mantissa = 0;
    std::int32_t exponent = 0;
};

// Reads `digits[.digits][(e|E)[+|-]digits]`, negated when `negative`. nullopt for other text and for
// numbers of more significant digits than 64 bits hold.
std::optional<Decimal> parse_decimal(std::string_view text, bool negative = false);

// raw × factor + offset, or nullopt when it does not fit 64 bits of mantissa.
std::optional<Decimal> scaled_decimal(std::int64_t raw, Decimal factor, Decimal offset);

// The decimal as plain digits ("19.15", "-0.0025", "1200"), with no exponent and no trailing zeros
// after the point. False, and nothing appended, when it would need more than 40 characters.
bool append_decimal(std::string& out, Decimal value);

} // namespace tvr
