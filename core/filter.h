// Identifier patterns (hexadecimal digits with ? wildcards) and the frame filter built from them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

struct Frame;

// Eight hexadecimal digit positions, each fixed (mask digit F) or a wildcard (mask and value digit 0);
// or, when `range` is set, every identifier from `value` to `high`.
struct Pattern {
    std::uint32_t value = 0;
    std::uint32_t mask = 0;
    std::uint32_t high = 0;
    bool range = false;

    bool matches(std::uint32_t id) const { return range ? id >= value && id <= high : (id & mask) == value; }
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

// A pattern list that cannot be read: what() is the user-facing reason, token() the text at fault.
class PatternError : public std::runtime_error {
public:
    PatternError(const char* reason, std::string_view token) : std::runtime_error(reason), token_(token) {}
    const std::string& token() const { return token_; }

private:
    std::string token_;
};

struct Filter {
    std::vector<Pattern> include; // when not empty, a frame must match one of them
    std::vector<Pattern> exclude; // a frame matching any of them is rejected
    int bus = -1;                 // required bus, -1 for any
    int lin = -1;                 // -1 any frame, 0 CAN only, other values LIN only

    bool matches(const Frame& frame) const;
};

// Parses a pattern list such as "0x60?, 123;7FF": tokens separated by commas, semicolons or
// whitespace, each one to eight hex digits or ? after an optional 0x prefix, padded on the left with
// fixed zeros ("60?" matches 0x600..0x60F). A token "600-605" is the range of identifiers from the
// first to the second, both included (hex digits, no wildcards). Throws PatternError with one of:
//   "Use 1..8 hex digits per ID, with ? wildcards; separate IDs with commas"
//   "Invalid ID filter: use hexadecimal digits or ?"
//   "CAN ID exceeds 29 bits"
//   "A range runs from the lower ID to the higher one, for example 600-605"
std::vector<Pattern> patterns(std::string_view text);

// Canonical text of a pattern list: "0x60?, 0x123, 0x600-0x605"; empty for an empty list.
std::u16string pattern_text(const std::vector<Pattern>& list);

// The 8-bit text of a pattern box, one character per UTF-16 code unit. A code unit above 0x7F cannot
// be part of a pattern and throws "Invalid ID filter: use hexadecimal digits or ?", so that no
// non-ASCII character is cut down to a digit that would match something else.
std::string pattern_box_text(std::u16string_view box);

} // namespace tvr
