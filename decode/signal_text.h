// Signal values as the window shows them: short numbers, units, value texts, the frame details, and
// message names in the identifier filter boxes.
#pragma once

#include "decode/decoder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvr {

struct Frame;

// Up to ten significant digits, no locale: 83.0676, -0.48, 1e+20.
std::string short_number(double value);

// The physical value as a number: the exact decimal where the database's factor and offset allow
// it ("19.15"), else short_number.
std::string signal_number_text(const DecodedSignal& signal);

// "83.0676 mph", or the value text ("Drive") when the value table has one.
std::string signal_value_text(const DecodedSignal& signal);

// "not in frame: frame 7 bytes, signal needs 8", for a signal the frame is too short for.
std::string not_in_frame_text(unsigned frame_length, unsigned bytes_needed);

// The frame's decoded signals, one line each ("  SPEED = 83.0676 mph (raw 13398)"), under a line
// naming the message; empty when no database knows the frame.
std::string signal_details_text(const Decoder& decoder, const Frame& frame);

// The identifier pattern of a message as the filter boxes read it: "0x122", "0x18FEF100".
std::string message_pattern(const DbcMessage& message);

// Filter box text with every word that is a message name replaced by the message's identifier.
// `names` receives the names replaced with their patterns, so that names_back() can show them again.
std::string names_to_patterns(std::string_view text, const Decoder& decoder,
                              std::vector<std::pair<std::string, std::string>>* names = nullptr);

// The message name of the databases that `word` most likely meant to type (a letter missing, extra,
// wrong or swapped with the next, or the case differing), or empty when none is that close.
std::string closest_message_name(std::string_view word, const Decoder& decoder);

// The canonical pattern text the filter gives back, with the patterns of `names` shown as the names.
std::string names_back(std::string_view canonical,
                       const std::vector<std::pair<std::string, std::string>>& names);

} // namespace tvr
