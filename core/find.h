// Finding rows of the frame list: the next or previous frame whose identifier, message name or data
// bytes match, the first row at or after a time, and the next or previous marked frame. The list is
// given as a row count and an accessor, so the same search runs over any row store.
#pragma once

#include "core/filter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

struct Frame;

// Payload bytes to look for: two hex digits per byte, either digit may be ?, bytes separated by
// spaces or written together ("DE AD ?? EF", "dead??ef"). It matches a run of consecutive bytes
// anywhere in the payload.
struct DataPattern {
    std::vector<std::uint8_t> value;
    std::vector<std::uint8_t> mask;

    bool matches(const Frame& frame) const;
};

// Throws std::runtime_error naming the wrong token, for example
// "Data bytes: \"1G\" is not a byte; use two hex digits or ? per byte".
DataPattern data_pattern(std::string_view text);

enum class FindBy { identifier, message_name, data_bytes };

// What Find looks for. The message-name search needs a signal database: `name_of` gives a frame's
// message name (empty when the database does not know it); without it names match nothing.
struct FindQuery {
    FindBy by = FindBy::identifier;
    std::vector<Pattern> identifiers; // identifier: the pattern syntax of the filter boxes
    std::string name;                 // message name: a case-insensitive part of the name
    DataPattern data;                 // data bytes
    std::function<std::string(const Frame&)> name_of;

    bool matches(const Frame& frame) const;
};

// Builds a query from the text of the Find box. Throws std::runtime_error with the user-facing text.
FindQuery find_query(FindBy by, std::string_view text);

// The frame of list row `row`, or nullptr for a row that does not head a frame (a payload
// continuation row).
using RowFrame = std::function<const Frame*(std::size_t row)>;

// The next matching row after `from` (forward) or before it (backward), wrapping around the end of
// the list; `from` itself is looked at last. `from` may be row_count to start from the top (forward)
// or the bottom (backward). Nothing when no row matches.
std::optional<std::size_t> find_row(std::size_t row_count, std::size_t from, bool forward,
                                    const RowFrame& frame_at, const std::function<bool(const Frame&)>& match);

// The first row whose frame time is at or after `ticks`; the last row when every frame is older.
// `in_time_order` says the rows are in receive order (the scroll log), which allows a binary search;
// otherwise the row with the nearest time at or after `ticks` is looked for in every row.
std::optional<std::size_t> row_at_time(std::size_t row_count, std::uint64_t ticks, bool in_time_order,
                                       const RowFrame& frame_at);

// Parses a time typed by the user in seconds ("12.5", "12,5", "1:02.25" for minutes and seconds)
// into ticks at `tick_hz`. Throws "Go to time: use seconds, for example 12.5 or 1:02.5".
std::uint64_t parse_time(std::string_view text, std::uint32_t tick_hz);

// The next or previous row, from `from` and without wrapping, whose frame carries a marker.
std::optional<std::size_t> marker_row(std::size_t row_count, std::size_t from, bool forward,
                                      const RowFrame& frame_at);

} // namespace tvr
