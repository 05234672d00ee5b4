/*
 * Turns the text of TRC lines into records, one line per call, and header lines into a TrcHeader
 * or a bus name. Keyword lines have to go through parse_trc_keyword before the message lines,
 * because the layout gathered there decides how parse_trc_line reads them: 2.x lines by their
 * column letters, others with the 1.x reader. With the default 2.1 columns a fixed-position
 * shortcut is tried first and the general reader takes what it refuses. Nothing is remembered
 * between calls except in what the caller passes in, such as the record's dirty count. Text that
 * does not fit is reported through the return value.
 */
#include "core/formats/trc/trc_lines.h"

#include "core/formats/text/text_scan.h"

#include <cstring>
#include <limits>

namespace tvr {

namespace {

using Cursor = scan::Cursor;

// Offsets up to about 213 days in milliseconds keep nanoseconds within 64 bits with room to spare.
constexpr std::uint64_t max_offset_ms = 18'000'000'000ull;
constexpr std::int64_t ns_per_day = 86'400'000'000'000ll;
// 1899-12-30, day 0 of the start time, is this many days before 1970-01-01.
constexpr std::int64_t days_before_1970 = 25569;

// Data bytes for each length code: code 9 is 12 bytes, code 13 is 32. The index must not exceed
// 15, which both readers that use the table check beforehand.
constexpr std::uint8_t fd_lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

// For columns that give bytes instead of a code. A count such as 13 belongs to no length code and
// makes the line malformed.
bool valid_fd_length(unsigned n)
{
    return n <= 8 || n == 12 || n == 16 || n == 20 || n == 24 || n == 32 || n == 48 || n == 64;
}

// Milliseconds read with six decimals are nanoseconds without a further step: "1059.9" becomes
// 1059900000.
bool parse_offset(std::string_view s, std::uint64_t& ns)
{
    return scan::parse_fixed(s, 6, max_offset_ms, ns); // milliseconds with up to six decimals
}

// Identifier of a frame line: more than four digits, or a value above 7FF, is extended.
bool parse_id(std::string_view s, Frame& f)
{
    std::uint32_t id = 0;
    if (!scan::parse_hex(s, 8, id) || id > 0x1FFFFFFF)
        return false;
    // The number of digits counts as well as the value: "0300" is a standard identifier,
    // "00000300" an extended one, though both are 300 hex.
    if (s.size() > 4 || id > 0x7FF)
        f.flags |= Extended;
    f.id = id;
    return true;
}

// The limit must fit in 32 bits, since the accepted number is narrowed afterwards. A refused text
// leaves value as it was.
bool parse_small(std::string_view s, std::uint64_t max, std::uint32_t& value)
{
    std::uint64_t v = 0;
    if (!scan::parse_decimal(s, max, v))
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// `count` bytes of two hex digits each, separated by spaces.
bool parse_bytes(Cursor& c, unsigned count, std::uint8_t* data)
{
    for (unsigned i = 0; i < count; ++i) {
        // The form every writer uses: one space, two digits, then a space or the end.
        if (c.left() >= 3 && c.p[0] == ' ' && (c.left() == 3 || scan::is_space(c.p[3])) &&
            scan::hex_byte(c.p + 1, data[i])) {
            c.p += 3;
            continue;
        }
        // Other spacing is split field by field from the same position, because the quick form
        // moves the cursor only after a match. A bad byte ends the read with the earlier ones
        // already stored, so on false the buffer is partly overwritten.
        std::string_view b = c.field();
        if (b.size() != 2 || !scan::hex_byte(b.data(), data[i]))
            return false;
    }
    return true;
}

// The bytes of a 1.x error line (direction, position, RX and TX error counters) after its type.
TrcLine v1_error(Cursor& c, std::uint8_t type, std::uint32_t count, TrcRecord& out)
{
    std::uint8_t bytes[4] = {};
    // The record has room for four bytes after the type, so a larger count is cut and the rest of
    // the line is not looked at.
    const unsigned n = count > 4 ? 4 : count;
    if (!parse_bytes(c, n, bytes))
        return TrcLine::malformed;
    // From "0008  4  ERROR  00 19 08 08" the record gets 08 00 19 08 08 and error_bytes 5; a
    // smaller count gives fewer.
    out.error[0] = type;
    std::memcpy(out.error + 1, bytes, n);
    out.error_bytes = static_cast<std::uint8_t>(1 + n);
    return TrcLine::error_frame;
}

// The fields of a 2.x error line after its type: a bus where the layout has one, an identifier column
// that may be empty or '-', the direction, a reserved '-', a one-digit length that may be missing, and
// up to 8 bytes of which the first five mean something.
TrcLine v2_error(Cursor& c, bool bus_column, TrcRecord& out)
{
    // Several columns may be missing, so the fields are gathered first and then matched by their
    // look. The longest accepted line has 13 (bus, identifier, direction, '-', length, 8 bytes),
    // which 16 covers.
    std::string_view fields[16];
    std::size_t n = 0;
    for (std::string_view field = c.field(); !field.empty(); field = c.field()) {
        if (n == 16)
            return TrcLine::malformed;
        fields[n++] = field;
    }
    std::size_t k = 0;
    // In "1 - Rx - 5 04 00 02 00 00" the 1 is the bus, the first '-' the identifier and the 5 the
    // length. A '-' in the bus column leaves out.bus at 0, and a direction word here means that
    // bus and identifier are both absent.
    if (bus_column && k < n && fields[k] != "-" && fields[k] != "Rx" && fields[k] != "Tx") {
        if (!parse_small(fields[k], 255, out.bus) || out.bus == 0)
            return TrcLine::malformed;
        ++k;
    } else if (bus_column && k < n && fields[k] == "-") {
        ++k;
    }
    if (k < n && fields[k] != "Rx" && fields[k] != "Tx")
        ++k; // the identifier column
    if (k == n || !scan::parse_direction(fields[k], out.frame))
        return TrcLine::malformed;
    ++k;
    if (k < n && fields[k] == "-")
        ++k;
    // A length has one character and a byte has two, which is how a missing length is noticed. Its
    // value is not used: the fields that remain decide how many bytes there are.
    if (k < n && fields[k].size() == 1) {
        if (!scan::is_digit(fields[k][0]))
            return TrcLine::malformed;
        ++k;
    }
    // k is at most n here, so the unsigned subtraction cannot wrap.
    if (n - k > 8)
        return TrcLine::malformed;
    for (std::size_t i = 0; k < n; ++i, ++k) {
        std::uint8_t byte = 0;
        if (fields[k].size() != 2 || !scan::hex_byte(fields[k].data(), byte))
            return TrcLine::malformed;
        if (i < 5)
            out.error[i] = byte;
        // The count stops at 5; bytes six to eight must still be valid hex but are not stored.
        out.error_bytes = static_cast<std::uint8_t>(i + 1 < 5 ? i + 1 : 5);
    }
    return TrcLine::error_frame;
}

// Version 1.x: "N)", an offset, then by version a bus, a type, the id, a reserved '-', the length and
// the bytes. The layout is recognised from the fields as well, so that a file whose header lost its
// version line still reads.
TrcLine parse_v1(Cursor& c, TrcRecord& out)
{
    std::string_view number = c.field();
    if (number.size() < 2 || number.back() != ')')
        return TrcLine::malformed;
    if (!parse_offset(c.field(), out.offset_ns))
        return TrcLine::malformed;
    Frame& f = out.frame;
    std::string_view field = c.field();
    std::string_view type;
    auto is_type = [](std::string_view s) { return s == "Rx" || s == "Tx" || s == "Warng" || s == "Error"; };
    if (is_type(field)) {
        type = field;
    } else {
        // A number is a bus only when a type word follows it. In "0001  8  00" the next field is
        // 8, so 0001 stays the identifier; in "1  Rx  0300" the 1 is the bus. Looking ahead on a
        // copy leaves the cursor in place for the first case.
        Cursor peek = c;
        std::string_view next = peek.field();
        if (is_type(next) && field.size() <= 3 &&
            field.find_first_not_of("0123456789") == std::string_view::npos) {
            if (!parse_small(field, 255, out.bus) || out.bus == 0)
                return TrcLine::malformed;
            type = next;
            c = peek;
        }
    }
    // Without a type column the field read above already is the identifier.
    std::string_view id = type.empty() ? field : c.field();
    // Decided before the identifier is parsed, because FFFFFFFF lies above 1FFFFFFF and parse_id
    // would turn the status line into a malformed one.
    if (type == "Warng" || id == "FFFFFFFF")
        return TrcLine::status;
    std::string_view length = c.field();
    if (length == "-")
        length = c.field(); // the reserved column of 1.3
    std::uint32_t dlc = 0;
    if (!parse_small(length, 15, dlc))
        return TrcLine::malformed;
    if (type == "Error") {
        // The identifier column holds the error type; direction, position and counters follow.
        std::uint32_t error_type = 0;
        if (!scan::parse_hex(id, 8, error_type))
            return TrcLine::malformed;
        return v1_error(c, static_cast<std::uint8_t>(error_type), dlc, out);
    }
    if (!parse_id(id, f))
        return TrcLine::malformed;
    if (type == "Tx") {
        f.flags |= Tx;
        f.tx = true;
    }
    f.length = static_cast<std::uint8_t>(dlc > 8 ? 8 : dlc);
    // Read through a copy, since an ordinary first data byte must still be there for parse_bytes.
    Cursor peek = c;
    std::string_view word = peek.field();
    if (word == "RTR") {
        // A remote request keeps the length it asks for, but no bytes follow.
        f.flags |= RTR;
        return TrcLine::frame;
    }
    // This word marks an error only in lines without a type column. The identifier, already
    // accepted as a frame's, is then read again as the error type.
    if (word == "ERROR" && type.empty()) {
        std::uint32_t error_type = 0;
        if (!scan::parse_hex(id, 8, error_type))
            return TrcLine::malformed;
        c = peek;
        return v1_error(c, static_cast<std::uint8_t>(error_type), f.length, out);
    }
    return parse_bytes(c, f.length, f.data) ? TrcLine::frame : TrcLine::malformed;
}

// A 2.1 frame line in the column positions PCAN tools and this program's writer use:
//   "      1      1059.900 DT 1      0300 Rx -  7    00 00 00 00 04 00 00"
// read at fixed offsets. False when the line is laid out in any other way (the general reader then
// takes it), so that this is only ever a shortcut.
bool parse_aligned_21(std::string_view line, TrcRecord& out)
{
    const char* s = line.data();
    const std::size_t n = line.size();
    // The size test has to come first, as the fixed reads go up to index 43. A message number of
    // eight digits would put a digit at index 7 and so fails here.
    if (n < 44 || s[7] != ' ' || s[17] != '.' || s[21] != ' ' || s[24] != ' ' || s[26] != ' ' ||
        s[27] != ' ' || s[36] != ' ' || s[39] != ' ' || s[40] != '-' || s[41] != ' ' || s[42] != ' ' ||
        !scan::is_digit(s[6]))
        return false;
    // The message number: spaces, then digits up to column 7.
    int i = 0;
    while (i < 6 && s[i] == ' ')
        ++i;
    for (; i < 7; ++i)
        if (!scan::is_digit(s[i]))
            return false;
    std::uint64_t ms = 0;
    i = 8;
    while (i < 17 && s[i] == ' ')
        ++i;
    if (i == 17)
        return false;
    for (; i < 17; ++i) {
        // Characters below '0' wrap to huge unsigned values, so one comparison rejects both sides
        // of the digit range. With nine digits at most, ms stays under 1e9 and the nanoseconds
        // computed at the end fit in 64 bits.
        const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
        if (d > 9)
            return false;
        ms = ms * 10 + d;
    }
    const unsigned d0 = static_cast<unsigned char>(s[18]) - unsigned{'0'};
    const unsigned d1 = static_cast<unsigned char>(s[19]) - unsigned{'0'};
    const unsigned d2 = static_cast<unsigned char>(s[20]) - unsigned{'0'};
    if (d0 > 9 || d1 > 9 || d2 > 9)
        return false;
    std::uint16_t flags = 0;
    bool fd = false, remote = false;
    const char t0 = s[22], t1 = s[23];
    if (t0 == 'D' && t1 == 'T') {
    } else if (t0 == 'R' && t1 == 'R') {
        remote = true;
    } else if (t0 == 'F' && (t1 == 'D' || t1 == 'B' || t1 == 'E')) {
        fd = true;
        flags |= t1 == 'B' ? BRS : t1 == 'E' ? ESI : 0;
    } else if (t0 == 'B' && t1 == 'I') {
        fd = true;
        flags |= BRS | ESI;
    } else {
        // Error, status, counter and event lines end up here and go to parse_v2, as do unknown
        // types.
        return false;
    }
    const unsigned bus = static_cast<unsigned char>(s[25]) - unsigned{'0'};
    // One column holds buses 1 to 9; anything else is left to the general reader.
    if (bus == 0 || bus > 9)
        return false;
    std::uint32_t id = 0;
    // An eight-digit identifier fills indexes 28 to 35, a four-digit one sits at 32 to 35 with
    // blanks before it. Index 28 tells them apart, and the test for four blanks refuses the widths
    // in between.
    const bool extended = s[28] != ' ';
    if (!scan::parse_hex(extended ? std::string_view(s + 28, 8) : std::string_view(s + 32, 4), 8, id) ||
        (!extended && std::string_view(s + 28, 4) != "    "))
        return false;
    if (extended || id > 0x7FF) {
        if (id > 0x1FFFFFFF)
            return false;
        flags |= Extended;
    }
    if (s[37] == 'T' && s[38] == 'x') {
        flags |= Tx;
    } else if (s[37] != 'R' || s[38] != 'x') {
        return false;
    }
    unsigned dlc = static_cast<unsigned char>(s[43]) - unsigned{'0'};
    std::size_t at = 44;
    if (dlc > 9)
        return false;
    // The code may have a second digit, as in "15"; at then points just past the code.
    if (at < n && scan::is_digit(s[at])) {
        dlc = dlc * 10 + static_cast<unsigned>(s[at] - '0');
        ++at;
    }
    if (dlc > 15)
        return false;
    const unsigned length = fd ? fd_lengths[dlc] : (dlc > 8 ? 8u : dlc);
    // Held apart from the record because a mismatch can still turn up, and parse_v2 adds its flags
    // to whatever the record holds.
    std::uint8_t bytes[64];
    if (remote) {
        if (fd)
            return false;
        flags |= RTR;
    } else {
        // Bytes from column 48, three characters each.
        if (length > 0 && n < 47 + 3 * length)
            return false;
        for (std::size_t k = at; k < 47 && k < n; ++k)
            if (s[k] != ' ')
                return false;
        // Each byte is a space and two digits starting at index 47, so 7 bytes need a line of at
        // least 47 + 21 = 68 characters.
        for (unsigned k = 0; k < length; ++k) {
            const char* b = s + 47 + 3 * k;
            if (b[0] != ' ' || !scan::hex_byte(b + 1, bytes[k]))
                return false;
        }
        at = length > 0 ? 47 + 3 * length : at;
    }
    for (; at < n; ++at)
        if (!scan::is_space(s[at]))
            return false;
    // Nothing of the record changes before the whole line was read.
    Frame& f = out.frame;
    f.flags = static_cast<std::uint16_t>(flags | (fd ? FD : 0));
    f.tx = (flags & Tx) != 0;
    f.id = id;
    f.length = static_cast<std::uint8_t>(length);
    if (!remote)
        std::memcpy(f.data, bytes, length);
    out.bus = bus;
    // The parts join as microseconds first: 1059 and 900 give 1059900, then 1059900000 ns.
    out.offset_ns = (ms * 1000 + d0 * 100 + d1 * 10 + d2) * 1000;
    return true;
}

// Version 2.x: the fields in the order of the layout's columns.
TrcLine parse_v2(Cursor& c, const TrcLayout& layout, TrcRecord& out)
{
    Frame& f = out.frame;
    bool have_offset = false, have_type = false, have_id = false, have_length = false;
    bool fd = false, remote = false, length_is_dlc = false;
    std::uint32_t length = 0;
    for (std::uint8_t i = 0; i < layout.column_count; ++i) {
        const char column = layout.columns[i];
        // The data is read after the loop, with the cursor standing just before it, so columns
        // listed after D are ignored. Type, identifier and length must come earlier, as they
        // decide how many bytes to expect.
        if (column == 'D') {
            if (!have_type || !have_id || !have_length)
                return TrcLine::malformed;
            break;
        }
        std::string_view field = c.field();
        if (field.empty())
            return TrcLine::malformed;
        switch (column) {
        case 'O':
            if (!parse_offset(field, out.offset_ns))
                return TrcLine::malformed;
            have_offset = true;
            break;
        case 'T':
            have_type = true;
            if (field == "DT") {
            } else if (field == "RR") {
                remote = true;
            } else if (field == "FD" || field == "FB" || field == "FE" || field == "BI") {
                fd = true;
                if (field == "FB" || field == "BI")
                    f.flags |= BRS;
                if (field == "FE" || field == "BI")
                    f.flags |= ESI;
            } else if (field == "ER") {
                // v2_error takes the rest of the line, so an offset column placed after the type
                // could no longer be read.
                if (!have_offset)
                    return TrcLine::malformed;
                const bool bus_column = i + 1 < layout.column_count && layout.columns[i + 1] == 'B';
                return v2_error(c, bus_column, out);
            } else if (field == "ST") {
                return TrcLine::status;
            } else if (field == "EC") {
                return TrcLine::error_counter;
            } else if (field == "EV") {
                if (i + 1 < layout.column_count && layout.columns[i + 1] == 'B')
                    c.field();
                std::string_view text = c.rest();
                constexpr std::string_view tag = "NELVAR_MARKER ";
                // The text has to be the tag and a single digit: "NELVAR_MARKER 2" gives mark 2,
                // while "NELVAR_MARKER 12" is one character too long and stays a plain event.
                if (have_offset && text.size() == tag.size() + 1 && text.substr(0, tag.size()) == tag &&
                    text.back() >= '1' && text.back() <= '3') {
                    out.marker = static_cast<std::uint32_t>(text.back() - '0');
                    return TrcLine::marker;
                }
                return TrcLine::event;
            } else {
                // This is a view, not a copy, so the text behind it must outlive its use.
                out.type = field;
                return TrcLine::other_type;
            }
            break;
        case 'B':
            if (!parse_small(field, 255, out.bus) || out.bus == 0)
                return TrcLine::malformed;
            break;
        case 'I':
            if (!parse_id(field, f))
                return TrcLine::malformed;
            have_id = true;
            break;
        case 'd':
            if (!scan::parse_direction(field, f))
                return TrcLine::malformed;
            break;
        case 'l':
        case 'L':
            // The limit of 15 keeps a code inside fd_lengths. Converting waits until after the
            // loop, because a layout may put the type behind the length.
            if (!parse_small(field, column == 'L' ? 15 : 64, length))
                return TrcLine::malformed;
            length_is_dlc = column == 'L';
            have_length = true;
            break;
        default: // N, R and columns of later versions
            break;
        }
    }
    // Bus and direction are not demanded, since a layout may lack those columns; out.bus is then
    // 0.
    if (!have_offset || !have_type || !have_id || !have_length)
        return TrcLine::malformed;
    if (fd) {
        f.flags |= FD;
        if (length_is_dlc)
            length = fd_lengths[length];
        else if (!valid_fd_length(length))
            return TrcLine::malformed;
    } else if (length > 8) {
        // Nine bytes contradict a classic frame, but length code 9 is accepted and becomes 8
        // bytes.
        if (!length_is_dlc)
            return TrcLine::malformed;
        length = 8; // a classic length code above 8 still means 8 bytes
    }
    f.length = static_cast<std::uint8_t>(length);
    if (remote) {
        f.flags |= RTR;
        return TrcLine::frame;
    }
    return parse_bytes(c, f.length, f.data) ? TrcLine::frame : TrcLine::malformed;
}

bool set_columns(std::string_view text, TrcLayout& layout)
{
    // Filled in a copy, so that a refused columns line leaves the layout untouched while the
    // version carries over.
    TrcLayout parsed = layout;
    parsed.column_count = 0;
    bool letter = false;
    for (char ch : text) {
        if (ch == ',' || scan::is_space(ch)) {
            letter = false;
            continue;
        }
        // Letters run together, as in "OT", are refused, and so is a seventeenth column.
        if (letter || parsed.column_count == sizeof parsed.columns)
            return false;
        parsed.columns[parsed.column_count++] = ch;
        letter = true;
    }
    bool has_type = false, has_data = false;
    for (std::uint8_t i = 0; i < parsed.column_count; ++i) {
        has_type = has_type || parsed.columns[i] == 'T';
        has_data = has_data || parsed.columns[i] == 'D';
    }
    // Without T or D no line could be read as a frame. The other needed columns are checked by
    // parse_v2 on each frame line.
    if (!has_type || !has_data)
        return false;
    layout = parsed;
    return true;
}

} // namespace

TrcLayout TrcLayout::of(TrcVersion version)
{
    TrcLayout layout;
    layout.version = version;
    // Versions 1.x end up with a column count of 0, which parse_trc_keyword also takes to mean
    // that no columns line has been seen.
    std::string_view columns = version == TrcVersion::v2_1   ? "NOTBIdRLD"
                               : version == TrcVersion::v2_0 ? "NOTIdlD"
                                                             : "";
    std::memcpy(layout.columns, columns.data(), columns.size());
    layout.column_count = static_cast<std::uint8_t>(columns.size());
    return layout;
}

namespace {

TrcLine parse_line(std::string_view line, const TrcLayout& layout, TrcRecord& out)
{
    // Clears what an earlier line left in a reused record. The frame was reset by parse_trc_line,
    // and error_bytes at 0 makes old error bytes count as absent.
    out.offset_ns = 0;
    out.bus = 0;
    out.marker = 0;
    out.type = {};
    out.error_bytes = 0;
    Cursor c(line);
    c.skip_space();
    if (c.done())
        return TrcLine::blank;
    if (*c.p == ';')
        return c.left() >= 2 && c.p[1] == '$' ? TrcLine::keyword : TrcLine::comment;
    // The letters are compared because a columns line can reorder a 2.1 file. When the shortcut
    // refuses, the record is unchanged and parse_v2 starts afresh.
    if (layout.version == TrcVersion::v2_1 && layout.column_count == 9 &&
        std::memcmp(layout.columns, "NOTBIdRLD", 9) == 0 && parse_aligned_21(line, out))
        return TrcLine::frame;
    if (layout.version == TrcVersion::v2_0 || layout.version == TrcVersion::v2_1)
        return parse_v2(c, layout, out);
    return parse_v1(c, out);
}

} // namespace

TrcLine parse_trc_line(std::string_view line, const TrcLayout& layout, TrcRecord& out)
{
    // The dirty count travels from call to call in the record, so it has to be stored back on
    // every path. A line that is no frame may have left part of a payload behind, as when its
    // third byte is bad, hence spoil instead of settle.
    scan::FrameSlot slot{out.dirty};
    slot.reset(out.frame);
    TrcLine kind = parse_line(line, layout, out);
    if (kind == TrcLine::frame)
        slot.settle(out.frame);
    else
        slot.spoil();
    out.dirty = slot.dirty;
    return kind;
}

bool parse_trc_days(std::string_view text, std::int64_t& unix_ns)
{
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    std::uint64_t days = 0;
    // 64-bit nanoseconds since 1970 end in April 2262 (a day is kept clear for the time zone): a later
    // start is no time this program can hold.
    constexpr std::uint64_t last_day =
        days_before_1970 + std::numeric_limits<std::int64_t>::max() / ns_per_day - 1;
    // The limit works out as 25569 + 106751 - 1 = 132319 days.
    if (whole.empty() || !scan::parse_decimal(whole, last_day, days))
        return false;
    // Fifteen decimals of a day in units of 1e-15 day, then 864/10000 ns each: exact for the ten
    // decimals writers use, rounded to the nanosecond beyond.
    std::uint64_t f = 0;
    int digits = 0;
    for (char ch : fraction) {
        if (!scan::is_digit(ch))
            return false;
        // Digits past the fifteenth are dropped but must still be digits. That keeps f below 1e15
        // and f * 864 within 64 bits.
        if (digits < 15) {
            f = f * 10 + static_cast<unsigned>(ch - '0');
            ++digits;
        }
    }
    for (; digits < 15; ++digits)
        f *= 10;
    // For ".5", f is 500000000000000 and the result 43200000000000 ns, which is noon; adding 5000
    // rounds to the nearest nanosecond.
    std::int64_t fraction_ns = static_cast<std::int64_t>((f * 864 + 5000) / 10000);
    // The days become signed before the subtraction, so a start before 1970 comes out negative:
    // day 41766 is 16197 days after it, day 0 is 25569 before.
    unix_ns = (static_cast<std::int64_t>(days) - days_before_1970) * ns_per_day + fraction_ns;
    return true;
}

bool parse_trc_keyword(std::string_view line, TrcHeader& header)
{
    Cursor c(line);
    c.skip_space();
    if (c.left() < 2 || c.p[0] != ';' || c.p[1] != '$')
        return false;
    std::string_view text(c.p + 2, c.left() - 2);
    while (!text.empty() && scan::is_space(text.back()))
        text.remove_suffix(1);
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return false;
    // The name is compared exactly, so lower case or a space before the '=' makes the keyword
    // unknown.
    std::string_view name = text.substr(0, eq);
    std::string_view value = text.substr(eq + 1);
    while (!value.empty() && scan::is_space(value.front()))
        value.remove_prefix(1);
    if (name == "FILEVERSION") {
        static constexpr std::pair<std::string_view, TrcVersion> versions[] = {
            {"1.0", TrcVersion::v1_0}, {"1.1", TrcVersion::v1_1}, {"1.2", TrcVersion::v1_2},
            {"1.3", TrcVersion::v1_3}, {"2.0", TrcVersion::v2_0}, {"2.1", TrcVersion::v2_1}};
        for (const auto& [text_version, version] : versions) {
            if (value == text_version) {
                // A columns line may come before or after the version; keep one that came first.
                TrcLayout layout = TrcLayout::of(version);
                // Columns matter only to 2.x; a 1.x version line replaces the whole layout and
                // drops them.
                bool v2 = version == TrcVersion::v2_0 || version == TrcVersion::v2_1;
                if (v2 && header.layout.column_count != 0) {
                    std::memcpy(layout.columns, header.layout.columns, sizeof layout.columns);
                    layout.column_count = header.layout.column_count;
                }
                header.layout = layout;
                return true;
            }
        }
        return false;
    }
    if (name == "STARTTIME") {
        // Some writers end the value with ';'.
        if (!value.empty() && value.back() == ';')
            value.remove_suffix(1);
        // Parsed into a local first, so that a bad value leaves an earlier start in the header.
        std::int64_t ns = 0;
        if (!parse_trc_days(value, ns))
            return false;
        header.start_unix_ns = ns;
        header.has_start = true;
        return true;
    }
    if (name == "COLUMNS")
        return set_columns(value, header.layout);
    return false;
}

bool parse_trc_bus_line(std::string_view line, std::uint32_t& bus, std::string_view& name)
{
    Cursor c(line);
    c.skip_space();
    if (c.done() || *c.p != ';')
        return false;
    ++c.p;
    // From ";   1    Connection1  TestNet@pcan_usb  CAN" come 1 and "Connection1"; the rest is
    // ignored. Another comment that starts with a number from 1 to 255 and a word also matches, so
    // the caller has to know where the bus table is. Both outputs change only on success.
    std::uint32_t number = 0;
    if (!parse_small(c.field(), 255, number) || number == 0)
        return false;
    std::string_view n = c.field();
    if (n.empty())
        return false;
    bus = number;
    name = n;
    return true;
}

} // namespace tvr
