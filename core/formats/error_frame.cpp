#include "core/formats/error_frame.h"

#include "core/frame.h"

#include <cstring>
#include <stdexcept>

namespace tvr {

namespace {

// TRC's error types.
constexpr std::uint8_t trc_bit = 1, trc_form = 2, trc_stuff = 4, trc_other = 8;

} // namespace

bool operator==(const ErrorFrameEvent& a, const ErrorFrameEvent& b)
{
    return a.time == b.time && a.bus == b.bus && a.tx == b.tx && a.error_class == b.error_class &&
           std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

void validate(const ErrorFrameEvent& event)
{
    if (event.bus >= trace_bus_count || (event.error_class & ~can_error_class_mask) != 0)
        throw std::runtime_error("Invalid error frame");
}

void trc_error_bytes(const ErrorFrameEvent& e, std::uint8_t out[5])
{
    const bool protocol = (e.error_class & CanErrProt) != 0;
    const std::uint8_t type = e.data[2];
    out[0] = trc_other;
    if (protocol) {
        if (type & (CanErrProtBit | CanErrProtBit0 | CanErrProtBit1))
            out[0] = trc_bit;
        else if (type & CanErrProtForm)
            out[0] = trc_form;
        else if (type & CanErrProtStuff)
            out[0] = trc_stuff;
    }
    out[2] = protocol ? e.data[3] : 0;
    // A line shows a protocol error by its type or position; else its direction is the event's.
    const bool shown = out[0] != trc_other || out[2] != 0;
    const bool sending = shown ? (type & CanErrProtTx) != 0 : e.tx;
    out[1] = sending ? 0 : 1;
    const bool counted = (e.error_class & CanErrCnt) != 0;
    out[3] = counted ? e.data[7] : 0;
    out[4] = counted ? e.data[6] : 0;
}

void error_from_trc(const std::uint8_t* bytes, unsigned count, ErrorFrameEvent& e)
{
    std::uint8_t b[5] = {trc_other, 1, 0, 0, 0};
    for (unsigned i = 0; i < count && i < 5; ++i)
        b[i] = bytes[i];
    e.error_class = CanErrBusError;
    std::memset(e.data, 0, sizeof e.data);
    const std::uint8_t type = b[0] & (trc_bit | trc_form | trc_stuff);
    if (type != 0 || b[2] != 0) {
        e.error_class |= CanErrProt;
        e.data[2] = static_cast<std::uint8_t>(
            ((type & trc_bit) ? CanErrProtBit : 0) | ((type & trc_form) ? CanErrProtForm : 0) |
            ((type & trc_stuff) ? CanErrProtStuff : 0) | (b[1] == 0 ? CanErrProtTx : 0));
        e.data[3] = b[2];
    } else if (b[1] == 0) {
        e.tx = true;
    }
    if (b[3] != 0 || b[4] != 0) {
        e.error_class |= CanErrCnt;
        e.data[6] = b[4];
        e.data[7] = b[3];
    }
}

void trc_error_kept(ErrorFrameEvent& e)
{
    std::uint8_t bytes[5];
    trc_error_bytes(e, bytes);
    error_from_trc(bytes, 5, e);
}

void blf_error_kept(ErrorFrameEvent& e)
{
    e.tx = false;
    e.error_class = CanErrBusError;
    std::memset(e.data, 0, sizeof e.data);
}

void asc_error_kept(ErrorFrameEvent& e)
{
    blf_error_kept(e); // the same: time and channel
}

} // namespace tvr
