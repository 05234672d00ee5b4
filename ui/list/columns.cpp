/*
 * Produces what the frame list shows for a column: its title, tooltip, width, place from left to
 * right, and the text of each cell. Per-column facts sit in one table indexed by the section
 * number, with a separate order for each protocol. A cell ends up in cell_text, which picks the
 * formatter for the column and leans on the small helpers; a long payload passes through it once
 * per line of 16 groups, selected by the context's offset. The code keeps no state of its own
 * between calls.
 */
#include "ui/list/columns.h"

#include "core/text.h"
#include "decode/j1939/j1939_id.h"
#include "decode/j1939/j1939_names.h"

#include <charconv>
#include <cstdio>

namespace tvr {
namespace {

// A width of 0 takes the column out of that protocol's set: PID has 0 for CAN and 65 for LIN.
struct ColumnSpec {
    std::string_view title;
    int can_width;
    int lin_width;
};

// Entries must stand in the order of the Column enumerators, because column_title and column_width
// index with the enumerator's value; one entry out of place would shift titles and widths onto the
// wrong cells. Index and Rel. time are 0 in both sets, so neither protocol's width shows them.
constexpr std::array<ColumnSpec, column_count> specs{{
    {"#", 76, 55},
    {"Time (s)", 120, 100},
    {"ArbId", 115, 70},
    {"Bus", 90, 65},
    {"Len", 55, 42},
    {"Data", 400, 225},
    {"Markers", 80, 0},
    {"Count", 100, 100},
    {"Rate (Hz)", 100, 100},
    {"Period (ms)", 110, 110},
    {"Ext", 55, 0},
    {"FD", 48, 0},
    {"Jitter (ms)", 110, 0},
    {"State", 90, 90},
    {"PID", 0, 65},
    {"Checksum", 0, 105},
    {"Checksum type", 0, 125},
    {"Errors", 0, 145},
    {"Index", 0, 0},
    {"BRS", 55, 0},
    {"RTR", 55, 0},
    {"Rel. time (s)", 0, 0},
    {"PGN", 120, 0},
    {"SA", 50, 0},
    {"DA", 50, 0},
}};

using C = Column;
// Each column appears exactly once, including those the protocol hides. The array size is fixed,
// so a forgotten entry would still compile: the last element would be zero, which is
// Column::number, and that column would appear twice.
constexpr std::array<Column, column_count> can_order{C::number,
                                                     C::time,
                                                     C::id,
                                                     C::index,
                                                     C::bus,
                                                     C::length,
                                                     C::data,
                                                     C::markers,
                                                     C::count,
                                                     C::rate,
                                                     C::period,
                                                     C::jitter,
                                                     C::state,
                                                     C::ext,
                                                     C::fd,
                                                     C::brs,
                                                     C::rtr,
                                                     C::pid,
                                                     C::checksum,
                                                     C::checksum_type,
                                                     C::errors,
                                                     C::relative_time,
                                                     C::pgn,
                                                     C::source_address,
                                                     C::destination_address};
// The LIN fields follow Data directly. From Markers on, the columns have a LIN width of 0 and are
// only listed to keep the order complete.
constexpr std::array<Column, column_count> lin_order{C::number,
                                                     C::time,
                                                     C::id,
                                                     C::bus,
                                                     C::length,
                                                     C::data,
                                                     C::pid,
                                                     C::checksum,
                                                     C::checksum_type,
                                                     C::errors,
                                                     C::count,
                                                     C::rate,
                                                     C::period,
                                                     C::state,
                                                     C::markers,
                                                     C::ext,
                                                     C::fd,
                                                     C::jitter,
                                                     C::index,
                                                     C::brs,
                                                     C::rtr,
                                                     C::relative_time,
                                                     C::pgn,
                                                     C::source_address,
                                                     C::destination_address};

std::string decimal(std::uint64_t value)
{
    char buffer[24];
    // The largest 64-bit value has 20 digits, so 24 characters suffice and the error code needs no
    // check. to_chars writes no terminator, which is why the string is built from the end pointer.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string hex(std::uint32_t value)
{
    // The prefix takes two characters and a 32-bit value at most eight more, so the number cannot
    // run out of room.
    char buffer[16] = {'0', 'x'};
    auto end = std::to_chars(buffer + 2, buffer + sizeof buffer, value, 16).ptr;
    // to_chars writes lower-case digits. Starting behind the prefix keeps its x small: 427 becomes
    // 0x1AB. The number is not padded, so 7 is 0x7.
    for (char* c = buffer + 2; c != end; ++c)
        if (*c >= 'a' && *c <= 'f')
            *c = static_cast<char>(*c - 'a' + 'A');
    return std::string(buffer, end);
}

// Fixed notation, "C" style: std::to_chars never groups digits or uses the locale's decimal mark.
std::string fixed(double value, int decimals)
{
    char buffer[64];
    // Fails when the digits do not fit: 1e70 needs 71 of them before the decimal point. The cell
    // is then left empty rather than cut short.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{})
        return {};
    return std::string(buffer, result.ptr);
}

std::string flag(bool set)
{
    return set ? "1" : "0";
}

std::string bus_text(const Frame& frame)
{
    // The parts are appended in a fixed order, so a transmitted CAN FD frame on bus 1 reads "CAN1
    // FD Tx".
    std::string text = frame.is_lin() ? "LIN" : "CAN";
    text += decimal(frame.bus);
    if (frame.flags & FD)
        text += " FD";
    if (frame.flags & RTR)
        text += " RTR";
    if (frame.is_tx())
        text += " Tx";
    return text;
}

std::string marker_text(std::uint8_t bits)
{
    std::string text;
    // Bit 0 stands for mark 1, bit 1 for mark 2 and bit 2 for mark 3; higher bits are ignored.
    // Bits 5 (binary 101) give "1 3 ", with a space after each mark, the last one included.
    for (int mark = 1; mark <= 3; ++mark)
        if (bits & (1u << (mark - 1))) {
            text += static_cast<char>('0' + mark);
            text += ' ';
        }
    return text;
}

} // namespace

std::string_view column_title(Column column, Protocol protocol)
{
    // Comes before the table, whose title for this column is the CAN one.
    if (column == Column::id && protocol == Protocol::lin)
        return "LIN ID";
    // An enumerator can be cast from any section number, so the range is checked before it becomes
    // an index into specs.
    if (!is_column(section(column)))
        return {};
    return specs[static_cast<std::size_t>(column)].title;
}

const char* column_tip(Column column, FigureTime when)
{
    const bool at_frame = when == FigureTime::at_frame;
    // Handled first because the figures mean something else over a whole trace. Jitter and State
    // fall to the empty default here: FrameTableModel leaves those cells blank for a source.
    if (when == FigureTime::whole_trace)
        switch (column) {
        case Column::count:
            return "Frames of this message in the whole trace";
        case Column::rate:
            return "Mean frames per second of this message over the whole trace";
        case Column::period:
            return "Mean interval of this message over the whole trace";
        default:
            return "";
        }
    switch (column) {
    case Column::count:
        return at_frame ? "Frames of this message up to and including this one"
                        : "Frames of this message so far";
    case Column::rate:
        return at_frame ? "Frames per second of this message over its last 32 intervals up to this frame"
                        : "Frames per second of this message over its last 32 intervals; 0 once it is stale";
    case Column::period:
        return at_frame ? "Mean interval of this message over its last 32 intervals up to this frame"
                        : "Mean interval of this message over its last 32 intervals";
    case Column::jitter:
        return at_frame ? "Longest minus shortest of this message's last 32 intervals up to this frame"
                        : "Longest minus shortest of this message's last 32 intervals";
    case Column::state:
        return "Stale once no frame of this message came for three mean intervals (at least a second), "
               "judged now";
    default:
        return "";
    }
}

int column_width(Column column, Protocol protocol, int data_base)
{
    if (!is_column(section(column)))
        return 0;
    // Overrides both protocols' widths: in base 2 a byte takes eight digits instead of the two of
    // hexadecimal.
    if (column == Column::data && data_base == 2)
        return 690;
    const ColumnSpec& spec = specs[static_cast<std::size_t>(column)];
    return protocol == Protocol::lin ? spec.lin_width : spec.can_width;
}

const std::array<Column, column_count>& column_order(Protocol protocol)
{
    // The returned reference is to a constant that lives as long as the program, so callers may
    // keep it.
    return protocol == Protocol::lin ? lin_order : can_order;
}

bool hidden_at_first(Column column)
{
    // These three have a CAN width above 0, so the width alone would show them; this is what lets
    // a view start with them hidden.
    return column == Column::pgn || column == Column::source_address || column == Column::destination_address;
}

std::string seconds(std::uint64_t ticks, std::uint32_t tick_hz)
{
    // Without a tick rate there is no time to show, and the division below would give infinity or
    // NaN.
    if (tick_hz == 0)
        return {};
    return fixed(static_cast<double>(ticks) / static_cast<double>(tick_hz), 3);
}

std::string payload_line(std::string_view payload, std::uint32_t offset)
{
    std::string line;
    std::uint32_t group = 0;
    std::size_t i = 0;
    // Counts groups, not characters, so it works for any number base. With 20 groups and offset
    // 16, groups 0 to 15 are counted but skipped and 16 to 19 are returned. An offset past the
    // last group gives an empty line.
    while (i < payload.size()) {
        // Runs of spaces count as one separator, and trailing spaces do not make an empty group.
        while (i < payload.size() && payload[i] == ' ')
            ++i;
        if (i == payload.size())
            break;
        std::size_t end = payload.find(' ', i);
        if (end == std::string_view::npos)
            end = payload.size();
        // Nothing after this group can belong to the line, so the rest of the payload is not
        // scanned.
        if (group >= offset + payload_line_bytes)
            break;
        if (group >= offset) {
            // The separator goes before every group but the first, so the line has no space at its
            // end.
            if (!line.empty())
                line += ' ';
            line.append(payload.substr(i, end - i));
        }
        ++group;
        i = end;
    }
    return line;
}

std::string cell_text(Column column, const Frame& frame, const FrameStats& stats, const CellContext& context)
{
    // Guards the whole switch: the cases below, apart from Data, can assume that the row heads its
    // frame.
    if (context.offset != 0 && column != Column::data)
        return {};
    const bool lin = frame.is_lin();
    using enum Column;
    switch (column) {
    case number:
        // Numbers shown start at 1. Widening before the addition keeps record 4294967295 from
        // wrapping round to 0.
        return decimal(std::uint64_t{context.record} + 1);
    case time:
        return seconds(frame.time, context.tick_hz);
    case id:
        return hex(frame.id);
    case bus:
        return bus_text(frame);
    case length:
        return decimal(frame.length);
    case data:
        // A remote request carries no payload, whatever its length field says, so the cell stays
        // empty.
        if (frame.flags & RTR)
            return {};
        return payload_line(data_text(frame, context.data_base), context.offset);
    case markers:
        return marker_text(frame.marker_bits);
    case count:
        // A context count of 0 means that none was given, so the statistics' own count is used.
        return decimal(context.count != 0 ? context.count : stats.count());
    case rate:
        // The rate depends on the reference time as well as on the statistics, so the caller must
        // set context.reference for this column and for State.
        return fixed(stats.rate(context.reference, context.tick_hz), 1);
    case period:
        return fixed(stats.period(context.tick_hz), 3);
    case ext:
        // Empty for LIN rather than "0", because the flag does not exist there. FD, BRS and RTR do
        // the same, and the LIN columns are empty for CAN in turn.
        return lin ? std::string{} : flag(frame.flags & Extended);
    case fd:
        return lin ? std::string{} : flag(frame.flags & FD);
    case jitter:
        return fixed(stats.jitter(context.tick_hz), 0);
    case state:
        return stats.stale(context.reference, context.tick_hz) ? "Stale" : "Active";
    case pid:
        return lin ? hex(frame.pid) : std::string{};
    case checksum:
        return lin ? hex(frame.checksum) : std::string{};
    case checksum_type:
        return lin ? std::string(lin_checksum_type_text(frame.checksum_type)) : std::string{};
    case errors:
        return lin ? lin_errors(frame) : std::string{};
    case brs:
        return lin ? std::string{} : flag(frame.flags & BRS);
    case rtr:
        return lin ? std::string{} : flag(frame.flags & RTR);
    case pgn:
    case source_address:
    case destination_address: {
        // The J1939 view of a 29-bit identifier (layout in decode/j1939/layout.md).
        if (lin || !(frame.flags & Extended))
            return {};
        const J1939Id j = split_j1939(frame.id);
        if (column == source_address || column == destination_address) {
            // Two hexadecimal digits and the terminator fit, and snprintf would cut anything
            // longer. Address 7 reads "07".
            char text[4];
            std::snprintf(text, sizeof text, "%02X", column == source_address ? j.source : j.destination);
            return text;
        }
        std::string text = decimal(j.pgn);
        // The acronym is added only when the table knows the number; otherwise the cell holds the
        // bare decimal number.
        if (const PgnName* name = find_pgn_name(j.pgn)) {
            text += ' ';
            text += name->acronym;
        }
        return text;
    }
    case relative_time: {
        // The times are unsigned, so the smaller is subtracted from the larger and the sign
        // written by hand. With the origin at tick 8000 and 4000 ticks per second, a frame at 6000
        // reads "-0.500" and one at 8000 reads "0.000".
        if (frame.time >= context.time_origin)
            return seconds(frame.time - context.time_origin, context.tick_hz);
        // Appended: "literal" + std::string gives g++ 12 at -O3 a false -Wrestrict.
        std::string text = "-";
        text += seconds(context.time_origin - frame.time, context.tick_hz);
        return text;
    }
    // Column::index has no case of its own and ends here, with an empty cell.
    default:
        return {};
    }
}

} // namespace tvr
