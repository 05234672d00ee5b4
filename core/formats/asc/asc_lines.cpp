/*
 * Turns frames and events into the text lines of an ASC trace. append_asc checks the rate and the
 * frame, chooses the LIN, CAN FD or classic layout from the flags and has the put_ helpers fill a
 * stack buffer. Each helper writes at the pointer it is given and returns the position after its
 * last character, so the calls run in field order. The event functions build their own strings,
 * and no state is kept between calls. AscReader parses these lines back, so field order, number
 * bases and channel offsets must stay in step with it.
 */
#include "core/formats/asc/asc_lines.h"

#include "core/digits.h"
#include "core/text.h"

#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

// Seconds, CAN FD keyword and fields, 64 payload bytes and the fixed tail fit with room to spare.
constexpr std::size_t max_line = 320;

using detail::put_text;

void append_exact_seconds(std::string& out, std::uint64_t time, std::uint32_t rate)
{
    char text[detail::max_seconds_chars];
    out.append(text, detail::put_exact_seconds(text, time, rate));
}

char* put_can_id(char* p, const Frame& f)
{
    p = detail::put_hex(p, f.id, detail::upper_hex);
    if (f.flags & Extended)
        *p++ = 'x';
    return p;
}

char* put_direction(char* p, const Frame& f)
{
    return put_text(p, f.is_tx() ? "Tx" : "Rx");
}

// Code for a CAN FD payload length: 0 to 8 stand for themselves, longer ones take 9 to F, so 12
// bytes give '9' and 64 give 'F'.
char fd_dlc(unsigned length)
{
    switch (length) {
    case 12:
        return '9';
    case 16:
        return 'A';
    case 20:
        return 'B';
    case 24:
        return 'C';
    case 32:
        return 'D';
    case 48:
        return 'E';
    case 64:
        return 'F';
    default:
        return static_cast<char>('0' + length); // 0..8; validation rejected the rest
    }
}

// 12.345000 1 123 Rx d 3 01 02 03
char* put_classic(char* p, const Frame& f)
{
    *p++ = ' ';
    p = detail::put_decimal(p, f.bus + 1u);
    *p++ = ' ';
    p = put_can_id(p, f);
    *p++ = ' ';
    p = put_direction(p, f);
    const bool remote = (f.flags & RTR) != 0;
    p = put_text(p, remote ? " r " : " d ");
    // A nonzero dlc is printed instead of the length: code C with 8 data bytes gives "d C" and 8
    // bytes, which the reader turns back into length 8 and dlc 12.
    if (f.dlc != 0)
        *p++ = detail::upper_hex[f.dlc & 0xF]; // 9..F, with the 8 bytes it stands for
    else
        p = detail::put_decimal(p, f.length);
    // A remote request ends after its length, as in "r 8".
    if (!remote) {
        *p++ = ' ';
        p = detail::put_hex_payload(p, f.data, f.length);
    }
    return p;
}

// 123.456000 CANFD 1 Rx 1A0 1 0 9 12 00 01 ... 0B 0 0 3000 0 0 0 0 0
char* put_fd(char* p, const Frame& f)
{
    p = put_text(p, " CANFD ");
    p = detail::put_decimal(p, f.bus + 1u);
    *p++ = ' ';
    p = put_direction(p, f);
    *p++ = ' ';
    p = put_can_id(p, f);
    const bool brs = (f.flags & BRS) != 0;
    const bool esi = (f.flags & ESI) != 0;
    *p++ = ' ';
    *p++ = brs ? '1' : '0';
    *p++ = ' ';
    *p++ = esi ? '1' : '0';
    *p++ = ' ';
    *p++ = fd_dlc(f.length);
    *p++ = ' ';
    p = detail::put_decimal(p, f.length);
    *p++ = ' ';
    p = detail::put_hex_payload(p, f.data, f.length);
    // Duration and bit count are written as 0. The flags word's top digit is 1 for FD, plus 2 for
    // BRS and 4 for ESI, so BRS alone gives 3000; without the 1 the reader would take the frame as
    // classic.
    p = put_text(p, " 0 0 ");
    *p++ = detail::upper_hex[1 + (brs ? 2 : 0) + (esi ? 4 : 0)];
    return put_text(p, "000 0 0 0 0 0");
}

// // NELVAR_LIN 24.691250 0 3c 27d3c 8 01 02 03 04 05 06 07 08
char* put_lin(char* p, const Frame& f)
{
    *p++ = ' ';
    // Unlike CAN channels, the LIN bus is written without adding 1; the reader expects 0 or 1
    // here.
    p = detail::put_decimal(p, f.bus);
    *p++ = ' ';
    p = detail::put_hex(p, f.id, detail::lower_hex);
    *p++ = ' ';
    // Packs four bytes, lowest first: 27d3c holds pid 3c, checksum 7d, checksum type 2 and errors
    // 0.
    const std::uint32_t status = f.pid | (std::uint32_t{f.checksum} << 8) |
                                 (std::uint32_t{f.checksum_type} << 16) | (std::uint32_t{f.errors} << 24);
    p = detail::put_hex(p, status, detail::lower_hex);
    *p++ = ' ';
    p = detail::put_decimal(p, f.length);
    *p++ = ' ';
    return detail::put_hex_payload(p, f.data, f.length);
}

} // namespace

void append_asc(std::string& out, const Frame& frame, std::uint32_t rate)
{
    if (rate == 0)
        throw std::runtime_error("Timestamp rate must be positive");
    validate(frame);
    // The helpers are not told where the buffer ends, so max_line must grow with any field added.
    // Building here first also leaves `out` untouched when validation throws.
    char line[max_line];
    char* p = line;
    if (frame.flags & LIN) {
        p = put_text(p, "// NELVAR_LIN ");
        p = detail::put_exact_seconds(p, frame.time, rate);
        p = put_lin(p, frame);
    } else {
        p = detail::put_exact_seconds(p, frame.time, rate);
        p = (frame.flags & FD) ? put_fd(p, frame) : put_classic(p, frame);
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, p);
}

std::string asc(const Frame& frame, std::uint32_t rate)
{
    std::string out;
    append_asc(out, frame, rate);
    return out;
}

std::string asc_marker(const MarkerEvent& event, std::uint32_t rate)
{
    if (rate == 0 || event.number < 1 || event.number > 3)
        throw std::runtime_error("Invalid marker event");
    std::string out = "// NELVAR_MARKER ";
    append_exact_seconds(out, event.time, rate);
    out += ' ';
    // The range check above keeps the number to a single digit.
    out += static_cast<char>('0' + event.number);
    out += "\r\n";
    return out;
}

std::string asc_error_frame_line(std::uint64_t time, std::uint8_t bus, std::uint32_t rate)
{
    if (rate == 0)
        throw std::runtime_error("Timestamp rate must be positive");
    std::string out;
    append_exact_seconds(out, time, rate);
    out += ' ';
    out += std::to_string(bus + 1u);
    out += " ErrorFrame\r\n";
    return out;
}

std::string asc_capture_line(bool integrity, std::uint32_t dropped)
{
    // The longest line takes 32 characters: 18 of prefix, 2 for the flag and space, 10 digits and
    // the line end.
    char line[48];
    char* p = put_text(line, "// NELVAR_CAPTURE ");
    *p++ = integrity ? '1' : '0';
    *p++ = ' ';
    p = detail::put_decimal(p, dropped);
    p = put_text(p, "\r\n");
    return std::string(line, p);
}

std::string asc_stop_line(std::string_view reason)
{
    if (reason.empty())
        return {};
    return asc_note_line(std::string("NELVAR_STOP ").append(reason));
}

std::string asc_note_line(std::string_view text)
{
    std::string out;
    // Three characters for "// " and two for the line end.
    out.reserve(text.size() + 5);
    out.append("// ").append(text).append("\r\n");
    return out;
}

} // namespace tvr
