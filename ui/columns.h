// The frame list's 21 columns: titles, the CAN and LIN column sets, and the text of every cell.
#pragma once

#include "core/frame.h"
#include "core/frame_stats.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

inline constexpr int column_count = 21;
inline constexpr int data_column = 5;
inline constexpr unsigned payload_line_bytes = 16;

enum class Protocol { can, lin };

// Column titles for a protocol; only column 2 differs.
std::string_view column_title(int column, Protocol protocol);

// Width in logical units for the protocol's column set; 0 hides the column. The Data column's width
// depends on the number base.
int column_width(int column, Protocol protocol, int data_base);

// Column indices from left to right.
const std::array<int, column_count>& column_order(Protocol protocol);

// Everything a cell needs besides its frame and the frame's message statistics.
struct CellContext {
    std::uint32_t record = 0; // index of the frame in the retained list
    std::uint32_t offset = 0; // payload offset of the row: 0 heads the frame
    int data_base = 16;
    std::uint32_t tick_hz = 4000;
    std::uint64_t reference = 0; // the capture time that rate and stale state are judged at
};

// Ticks as seconds with three decimals, "C" conventions: 6000 at 4000 ticks per second is "1.500".
std::string seconds(std::uint64_t ticks, std::uint32_t tick_hz);

// The byte groups offset .. offset + payload_line_bytes - 1 of a space-separated payload text.
std::string payload_line(std::string_view payload, std::uint32_t offset);

// The text of one cell. Continuation rows (offset not 0) only carry the Data column.
std::string cell_text(int column, const Frame& frame, const FrameStats& stats, const CellContext& context);

} // namespace tvr
