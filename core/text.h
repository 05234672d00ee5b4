// Text forms of payloads and LIN fields shared by the trace writers and the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

// Payload bytes 0..length-1 separated by single spaces: base 16 (two upper-case digits), 10 (no padding)
// or 2 (eight digits, MSB first). Any base other than 10 or 2 renders as 16. A remote request has no text.
std::string data_text(const Frame& frame, int base);

// Protected identifier of a LIN frame identifier; only the low six bits of `identifier` are used.
std::uint8_t lin_pid(unsigned identifier);

// The set LIN error bits 0..5 as words in bit order, joined by ", "; empty when none is set.
std::string lin_errors(const Frame& frame);

// The name of a LIN checksum model (Frame::checksum_type): "Classic", "Enhanced", "Ambiguous" or
// "Unknown" for any other value.
const char* lin_checksum_type_text(std::uint8_t type);

// "1 frame", "2 frames": a count with its noun in the number it needs.
std::string counted(std::uint64_t n, const char* one, const char* many);

// A count with a plural noun phrase as the readers name what they left out: "2 frames on channel 5",
// and for 1 the phrase's noun in the singular ("1 frame on channel 5", "1 statistics object", "1 line
// of unknown types"). The noun is the word before " on ", " of ", " timed " or the last word.
std::string counted_kind(std::uint64_t n, std::string_view plural_phrase);

// Appends the seconds text of a capture time: time / rate as a double, fixed, six decimals, "C" style.
// `rate` must not be 0 (the callers check it with their own messages).
void append_seconds(std::string& out, std::uint64_t time, std::uint32_t rate);

} // namespace tvr
