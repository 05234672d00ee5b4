/*
 * Builds the text of one frame in a single pass: a line with bus, identifier and time, a line with
 * length and flags, a blank line, then the payload, and for LIN the error text.
 */
#include "ui/list/details.h"

#include "core/text.h"
#include "ui/list/columns.h"

#include <charconv>

namespace tvr {

std::string frame_details_text(const Frame& frame, std::uint32_t tick_hz)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char number[16];
    auto append_number = [&](std::string& out, std::uint32_t value, int base) {
        // Ten decimal digits are the most a 32-bit value needs, so the buffer of 16 is always
        // large enough.
        auto end = std::to_chars(number, number + sizeof number, value, base).ptr;
        for (char* c = number; c != end; ++c)
            out += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
    };

    std::string text = frame.is_lin() ? "LIN" : "CAN";
    append_number(text, frame.bus, 10);
    text += "   ID 0x";
    append_number(text, frame.id, 16);
    text += "   ";
    text += seconds(frame.time, tick_hz);
    text += " s\r\n";
    append_number(text, frame.length, 10);
    text += " bytes";
    if (frame.flags & FD)
        text += "   CAN FD";
    if (frame.flags & Extended)
        text += "   Extended";
    if (frame.flags & BRS)
        text += "   BRS";
    if (frame.flags & ESI)
        text += "   ESI";
    text += "\r\n\r\n";
    if (frame.flags & RTR) {
        text += "Remote request - no data payload";
    } else {
        // The second line shows the frame's length as stored, but the loop must not read past the
        // data array, so it is capped at the array's size.
        const unsigned length = frame.length <= sizeof frame.data ? frame.length : sizeof frame.data;
        for (unsigned i = 0; i < length; ++i) {
            // Breaks before bytes 16, 32 and so on: 18 bytes give a line of 16 and a line of 2.
            if (i != 0 && i % 16 == 0)
                text += "\r\n";
            text += digits[frame.data[i] >> 4];
            text += digits[frame.data[i] & 0x0F];
            text += ' ';
        }
    }
    if (frame.is_lin()) {
        text += "\r\n";
        text += lin_errors(frame);
    }
    return text;
}

} // namespace tvr
