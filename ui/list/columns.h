// The frame list's 25 columns: titles, the CAN and LIN column sets, and the text of every cell.
#pragma once

#include "core/frame_stats.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

// The list's columns by their model section; the value is the section number in the view.
enum class Column : int {
    number,
    time,
    id,
    bus,
    length,
    data,
    markers,
    count,
    rate,
    period,
    ext,
    fd,
    jitter,
    state,
    pid,
    checksum,
    checksum_type,
    errors,
    index,
    brs,
    rtr,
    relative_time, // time from a frame the user chose; shown only while one is chosen
    pgn,           // J1939 fields of a 29-bit identifier, hidden until the user shows them
    source_address,
    destination_address,
};

inline constexpr int column_count = 25;
inline constexpr int data_column = static_cast<int>(Column::data);
inline constexpr unsigned payload_line_bytes = 16;

constexpr int section(Column column)
{
    return static_cast<int>(column);
}
// The column of a view section; sections outside the list have no column (false).
constexpr bool is_column(int section)
{
    return section >= 0 && section < column_count;
}

enum class Protocol { can, lin };

// Column titles for a protocol; only the identifier column differs.
std::string_view column_title(Column column, Protocol protocol);

// When a list's Count, Rate, Period and Jitter are taken: now (one row per message of the capture),
// at each row's frame (the capture's scroll log), or over a whole opened trace.
enum class FigureTime { now, at_frame, whole_trace };

// What a column's figures are, for its title's tooltip. Empty for the columns whose title says it
// all.
const char* column_tip(Column column, FigureTime when);

// Width in logical units for the protocol's column set; 0 hides the column. The Data column's width
// depends on the number base.
int column_width(Column column, Protocol protocol, int data_base);

// Columns from left to right.
const std::array<Column, column_count>& column_order(Protocol protocol);

// Columns of a protocol's set that stay hidden until the user shows them (the J1939 fields).
bool hidden_at_first(Column column);

// Everything a cell needs besides its frame and the frame's message statistics.
struct CellContext {
    std::uint32_t record = 0; // index of the frame in the retained list
    std::uint32_t offset = 0; // payload offset of the row: 0 heads the frame
    int data_base = 16;
    std::uint32_t tick_hz = 4000;
    std::uint64_t reference = 0;   // the capture time that rate and stale state are judged at
    std::uint64_t time_origin = 0; // the chosen frame's time, for the relative time column
    std::uint64_t count = 0;       // when not 0, the Count shown instead of the statistics' count
};

// Ticks as seconds with three decimals, "C" conventions: 6000 at 4000 ticks per second is "1.500".
std::string seconds(std::uint64_t ticks, std::uint32_t tick_hz);

// The byte groups offset .. offset + payload_line_bytes - 1 of a space-separated payload text.
std::string payload_line(std::string_view payload, std::uint32_t offset);

// The text of one cell. Continuation rows (offset not 0) only carry the Data column.
std::string cell_text(Column column, const Frame& frame, const FrameStats& stats, const CellContext& context);

} // namespace tvr
