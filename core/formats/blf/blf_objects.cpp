#include "core/formats/blf/blf_objects.h"

#include "core/formats/blf/blf_layout.h"
#include "core/frame.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::uint32_t extended_bit = 0x80000000u;
constexpr std::uint8_t can_remote = 0x80;
constexpr std::uint32_t ns_flag = 2;

constexpr std::size_t can_body = 16;
constexpr std::size_t can_fd_body = 84;
constexpr std::size_t can_fd64_fixed = 40;
constexpr std::size_t lin_body = 20;
constexpr std::size_t lin2_body = 152;
constexpr std::size_t lin2_min_body = 123; // through the direction byte
constexpr std::size_t text_fixed = 16;
constexpr std::size_t marker_fixed = 40;
constexpr std::size_t error_ext_body = 32;

// Writes the 32-byte version 1 object header at `p` and returns the body.
std::uint8_t* object_header(std::uint8_t* p, std::uint32_t type, std::uint32_t size, std::uint64_t ns)
{
    std::memcpy(p, "LOBJ", 4);
    blf_put16(p + 4, static_cast<std::uint16_t>(blf_header_v1_size));
    blf_put16(p + 6, 1);
    blf_put32(p + 8, size);
    blf_put32(p + 12, type);
    blf_put32(p + 16, ns_flag);
    blf_put64(p + 24, ns);
    return p + blf_header_v1_size;
}

// Room for an object of `size` bytes and its padding, zeroed; returns its start.
std::uint8_t* grow(std::string& out, std::size_t size)
{
    std::size_t at = out.size();
    out.resize(at + size + size % 4);
    return reinterpret_cast<std::uint8_t*>(out.data() + at);
}

std::uint8_t lin_pid(std::uint32_t id)
{
    auto bit = [id](int n) { return (id >> n) & 1u; };
    std::uint32_t p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    std::uint32_t p1 = ~(bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) & 1u;
    return static_cast<std::uint8_t>(id | p0 << 6 | p1 << 7);
}

void append_lin(std::string& out, const Frame& f, std::uint64_t ns)
{
    std::uint32_t type = (f.errors & LinChecksum) ? blf_lin_crc_error2 : blf_lin_message2;
    std::uint32_t size = static_cast<std::uint32_t>(blf_header_v1_size + lin2_body);
    std::uint8_t* b = object_header(grow(out, size), type, size, ns);
    blf_put64(b, ns); // start of frame: the frame's own time is all this program knows
    blf_put16(b + 12, static_cast<std::uint16_t>(f.bus + 1));
    b[37] = static_cast<std::uint8_t>(f.id);
    b[38] = f.length;
    b[39] = f.checksum_type == 1 ? 0 : f.checksum_type == 2 ? 1 : 0xFF;
    std::memcpy(b + 112, f.data, f.length);
    blf_put16(b + 120, f.checksum);
    b[122] = f.is_tx() ? 1 : 0;
}

// The CAN bus of a channel, or false when the frame model has no such bus.
bool can_bus(std::uint32_t channel, Frame& f, BlfObject& out)
{
    if (channel < 1 || channel > trace_bus_count) {
        out.skipped = "frames on channel";
        out.channel = channel;
        return false;
    }
    f.bus = static_cast<std::uint8_t>(channel - 1);
    return true;
}

void set_id(std::uint32_t raw, Frame& f)
{
    f.id = raw & 0x1FFFFFFF;
    if (raw & extended_bit)
        f.flags |= Extended;
}

BlfObjectKind skip(BlfObject& out, const char* what)
{
    out.skipped = what;
    return out.kind = BlfObjectKind::skipped;
}

// Transmit requests are skipped; a frame starts with the bus of its channel and its identifier.
// False, with out.kind set, when the object gives no frame.
inline bool start_can(std::uint8_t dir, std::uint32_t channel, std::uint32_t raw_id, Frame& f, BlfObject& out)
{
    if (dir == 2) {
        skip(out, "transmit requests");
        return false;
    }
    f = Frame{};
    if (!can_bus(channel, f, out)) {
        out.kind = BlfObjectKind::skipped;
        return false;
    }
    set_id(raw_id, f);
    return true;
}

// Length, flags and data of the two CAN FD objects, which hold an FD or a classic frame.
inline void set_fd_payload(Frame& f, bool fd, bool brs, bool esi, bool remote, std::uint8_t dlc,
                           const std::uint8_t* data, std::uint8_t valid_bytes)
{
    if (fd) {
        f.flags |= FD;
        if (brs)
            f.flags |= BRS;
        if (esi)
            f.flags |= ESI;
        f.length = blf_fd_length(dlc & 0x0F);
    } else {
        f.length = std::min<std::uint8_t>(dlc, 8);
        if (remote)
            f.flags |= RTR;
    }
    if (!(f.flags & RTR))
        std::memcpy(f.data, data, std::min(valid_bytes, f.length));
}

// The decoded frame, sent by this node when `tx`; damaged when the frame model rejects it.
inline BlfObjectKind frame_or_damaged(Frame& f, bool tx, BlfObject& out)
{
    if (tx) {
        f.flags |= Tx;
        f.tx = true;
    }
    if (!valid(f))
        return out.kind = BlfObjectKind::damaged;
    f.time = out.ns;
    return out.kind = BlfObjectKind::frame;
}

BlfObjectKind decode_can(const std::uint8_t* b, std::size_t n, Frame& f, BlfObject& out)
{
    if (n < can_body)
        return out.kind = BlfObjectKind::damaged;
    std::uint8_t flags = b[2];
    std::uint8_t dir = flags & 0x0F;
    if (!start_can(dir, blf_get16(b), blf_get32(b + 4), f, out))
        return out.kind;
    f.length = std::min<std::uint8_t>(b[3], 8);
    if (flags & can_remote)
        f.flags |= RTR;
    else
        std::memcpy(f.data, b + 8, f.length);
    return frame_or_damaged(f, dir == 1, out);
}

BlfObjectKind decode_can_fd(const std::uint8_t* b, std::size_t n, Frame& f, BlfObject& out)
{
    // Writers that store only the valid bytes are read as well.
    if (n < can_fd_body - 64 || n < can_fd_body - 64 + std::min<std::size_t>(b[14], 64))
        return out.kind = BlfObjectKind::damaged;
    std::uint8_t flags = b[2];
    std::uint8_t dir = flags & 0x0F;
    if (!start_can(dir, blf_get16(b), blf_get32(b + 4), f, out))
        return out.kind;
    std::uint8_t fd_flags = b[13];
    set_fd_payload(f, fd_flags & 1, fd_flags & 2, fd_flags & 4, flags & can_remote, b[3], b + 20,
                   std::min<std::uint8_t>(b[14], 64));
    return frame_or_damaged(f, dir == 1, out);
}

// CAN FD message 64 (object 101): channel u8, DLC u8, valid data bytes u8, tx count u8, id u32, frame
// length u32, flags u32 (0x10 remote, 0x1000 FD, 0x2000 BRS, 0x4000 ESI), two bit-timing words, two
// time offsets, bit count u16, direction u8, offset of the extended data u8, CRC u32: 40 bytes, then
// the data. Writers store all 64 data bytes, only the valid ones, or fewer than the valid count says
// with the extended-data part (bit timings of the data phase) where the data would go on: the data
// ends at that part's offset when one is given, and bytes not stored read as zero.
BlfObjectKind decode_can_fd64(const std::uint8_t* b, std::size_t n, Frame& f, BlfObject& out)
{
    if (n < can_fd64_fixed)
        return out.kind = BlfObjectKind::damaged;
    std::uint8_t dir = b[34];
    if (!start_can(dir, b[0], blf_get32(b + 4), f, out))
        return out.kind;
    const std::size_t ext_offset = b[35];
    const std::size_t data_end = ext_offset >= can_fd64_fixed && ext_offset < n ? ext_offset : n;
    const std::size_t stored = std::min<std::size_t>({b[2], 64, data_end - can_fd64_fixed});
    std::uint32_t flags = blf_get32(b + 12);
    set_fd_payload(f, flags & 0x1000, flags & 0x2000, flags & 0x4000, flags & 0x10, b[1], b + can_fd64_fixed,
                   static_cast<std::uint8_t>(stored));
    return frame_or_damaged(f, dir == 1, out);
}

bool lin_bus(std::uint32_t channel, Frame& f, BlfObject& out)
{
    if (channel < 1 || channel > 2) {
        out.skipped = "LIN frames on channel";
        out.channel = channel;
        return false;
    }
    f.bus = static_cast<std::uint8_t>(channel - 1);
    return true;
}

void lin_common(Frame& f, std::uint8_t id, std::uint8_t dlc, const std::uint8_t* data, std::uint8_t crc)
{
    f.flags |= LIN;
    f.id = id & 0x3F;
    f.pid = lin_pid(f.id);
    f.length = std::min<std::uint8_t>(dlc, 8);
    std::memcpy(f.data, data, f.length);
    f.checksum = crc;
}

BlfObjectKind decode_lin(const std::uint8_t* b, std::size_t n, bool crc_error, Frame& f, BlfObject& out)
{
    if (n < lin_body)
        return out.kind = BlfObjectKind::damaged;
    if (b[18] == 2)
        return skip(out, "transmit requests");
    f = Frame{};
    if (!lin_bus(blf_get16(b), f, out))
        return out.kind = BlfObjectKind::skipped;
    lin_common(f, b[2], b[3], b + 4, static_cast<std::uint8_t>(blf_get16(b + 16)));
    if (crc_error)
        f.errors = LinChecksum;
    return frame_or_damaged(f, b[18] == 1, out);
}

BlfObjectKind decode_lin2(const std::uint8_t* b, std::size_t n, bool crc_error, Frame& f, BlfObject& out)
{
    if (n < lin2_min_body)
        return out.kind = BlfObjectKind::damaged;
    if (b[122] == 2)
        return skip(out, "transmit requests");
    f = Frame{};
    if (!lin_bus(blf_get16(b + 12), f, out))
        return out.kind = BlfObjectKind::skipped;
    lin_common(f, b[37], b[38], b + 112, static_cast<std::uint8_t>(blf_get16(b + 120)));
    f.checksum_type = b[39] == 0 ? 1 : b[39] == 1 ? 2 : 0;
    if (crc_error)
        f.errors = LinChecksum;
    return frame_or_damaged(f, b[122] == 1, out);
}

// A text of `length` bytes at `offset` of the body, or false when it does not fit.
bool text_at(const std::uint8_t* b, std::size_t n, std::size_t offset, std::uint32_t length,
             std::string_view& text)
{
    if (offset > n || length > n - offset)
        return false;
    text = std::string_view(reinterpret_cast<const char*>(b + offset), length);
    // Writers that count a closing zero byte in the length.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return true;
}

BlfObjectKind decode_text(const std::uint8_t* b, std::size_t n, std::uint32_t type, BlfObject& out)
{
    if (n < text_fixed)
        return out.kind = BlfObjectKind::damaged;
    std::uint32_t length = type == blf_app_text ? blf_get32(b + 8) : blf_get32(b + 4);
    if (!text_at(b, n, text_fixed, length, out.text))
        return out.kind = BlfObjectKind::damaged;
    if (type == blf_app_text && blf_get32(b) != 0)
        return skip(out, "metadata texts"); // channel descriptions and file metadata
    return out.kind = BlfObjectKind::text;
}

BlfObjectKind decode_marker(const std::uint8_t* b, std::size_t n, BlfObject& out)
{
    if (n < marker_fixed)
        return out.kind = BlfObjectKind::damaged;
    std::uint32_t group_length = blf_get32(b + 16);
    std::uint32_t name_length = blf_get32(b + 20);
    std::uint32_t description_length = blf_get32(b + 24);
    std::string_view group, name, description;
    std::size_t at = marker_fixed;
    if (!text_at(b, n, at, group_length, group) || !text_at(b, n, at += group_length, name_length, name) ||
        !text_at(b, n, at += name_length, description_length, description))
        return out.kind = BlfObjectKind::damaged;
    if (group == blf_marker_group && name.size() == 6 && name.substr(0, 5) == "Mark " && name[5] >= '1' &&
        name[5] <= '3') {
        out.number = static_cast<std::uint32_t>(name[5] - '0');
        return out.kind = BlfObjectKind::marker;
    }
    return skip(out, "markers of other tools");
}

// Error frame objects: the channel is their first field (u16, or u8 in the CAN FD form).
BlfObjectKind decode_error(const std::uint8_t* b, std::size_t n, std::uint32_t type, BlfObject& out)
{
    const bool fd = type == blf_can_fd_error64;
    if (n < (fd ? 1u : 2u))
        return out.kind = BlfObjectKind::damaged;
    out.channel = fd ? b[0] : blf_get16(b);
    if (out.channel < 1 || out.channel > trace_bus_count)
        return skip(out, "error frames on channel");
    return out.kind = BlfObjectKind::error_frame;
}

const char* other_kind(std::uint32_t type)
{
    switch (type) {
    case blf_can_overload:
        return "overload frames";
    case blf_can_statistic:
    case blf_lin_statistic:
    case 31: // CAN driver error
    case 74: // CAN driver error, extended
        return "statistics objects";
    case blf_app_trigger:
        return "triggers";
    default:
        break;
    }
    // LIN bus events: errors, wake-ups, spikes, baud rate and scheduler changes.
    if ((type >= 13 && type <= 21) || type == 42 || type == 43 || (type >= 58 && type <= 64 && type != 60) ||
        type == 75 || (type >= 87 && type <= 89) || type == 105)
        return "LIN events";
    return "other objects";
}

} // namespace

std::uint8_t blf_fd_length(std::uint8_t dlc)
{
    static constexpr std::uint8_t lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return lengths[dlc & 0x0F];
}

std::uint8_t blf_fd_dlc(std::uint8_t length)
{
    if (length <= 8)
        return length;
    static constexpr std::uint8_t steps[7] = {12, 16, 20, 24, 32, 48, 64};
    std::uint8_t dlc = 9;
    for (std::uint8_t step : steps) {
        if (length <= step)
            return dlc;
        ++dlc;
    }
    return 15;
}

std::size_t blf_frame_object_size(const Frame& f)
{
    // Every frame object's size is a multiple of 4, so it has no padding.
    if (f.flags & LIN)
        return blf_header_v1_size + lin2_body;
    return blf_header_v1_size + ((f.flags & FD) ? can_fd_body : can_body);
}

void append_blf_frame(std::string& out, const Frame& f, std::uint64_t ns)
{
    validate(f);
    if (f.flags & LIN)
        return append_lin(out, f, ns);
    std::uint32_t id = f.id | ((f.flags & Extended) ? extended_bit : 0);
    std::uint16_t channel = static_cast<std::uint16_t>(f.bus + 1);
    std::uint8_t flags = static_cast<std::uint8_t>((f.is_tx() ? 1 : 0) | ((f.flags & RTR) ? can_remote : 0));
    if (f.flags & FD) {
        std::uint32_t size = static_cast<std::uint32_t>(blf_header_v1_size + can_fd_body);
        std::uint8_t* b = object_header(grow(out, size), blf_can_fd_message, size, ns);
        blf_put16(b, channel);
        b[2] = flags;
        b[3] = blf_fd_dlc(f.length);
        blf_put32(b + 4, id);
        b[13] = static_cast<std::uint8_t>(1 | ((f.flags & BRS) ? 2 : 0) | ((f.flags & ESI) ? 4 : 0));
        b[14] = f.length;
        std::memcpy(b + 20, f.data, f.length);
        return;
    }
    std::uint32_t size = static_cast<std::uint32_t>(blf_header_v1_size + can_body);
    std::uint8_t* b = object_header(grow(out, size), blf_can_message, size, ns);
    blf_put16(b, channel);
    b[2] = flags;
    b[3] = f.length;
    blf_put32(b + 4, id);
    if (!(f.flags & RTR))
        std::memcpy(b + 8, f.data, f.length);
}

void append_blf_marker(std::string& out, std::uint32_t number, std::uint64_t ns)
{
    if (number < 1 || number > 3)
        throw std::runtime_error("Invalid marker event");
    const char name[7] = {'M', 'a', 'r', 'k', ' ', static_cast<char>('0' + number), '\0'};
    std::size_t texts = blf_marker_group.size() + 6;
    auto size = static_cast<std::uint32_t>(blf_header_v1_size + marker_fixed + texts);
    std::uint8_t* b = object_header(grow(out, size), blf_global_marker, size, ns);
    blf_put32(b + 4, 0xFFFFFF); // white text on red, as analysers show markers
    blf_put32(b + 8, 0x3333FF);
    b[12] = 1; // relocatable
    blf_put32(b + 16, static_cast<std::uint32_t>(blf_marker_group.size()));
    blf_put32(b + 20, 6);
    std::memcpy(b + marker_fixed, blf_marker_group.data(), blf_marker_group.size());
    std::memcpy(b + marker_fixed + blf_marker_group.size(), name, 6);
}

void append_blf_error(std::string& out, const ErrorFrameEvent& event, std::uint64_t ns)
{
    validate(event);
    auto size = static_cast<std::uint32_t>(blf_header_v1_size + error_ext_body);
    std::uint8_t* b = object_header(grow(out, size), blf_can_error_ext, size, ns);
    blf_put16(b, static_cast<std::uint16_t>(event.bus + 1));
}

void append_blf_text(std::string& out, std::string_view text, std::uint64_t ns)
{
    auto size = static_cast<std::uint32_t>(blf_header_v1_size + text_fixed + text.size());
    std::uint8_t* b = object_header(grow(out, size), blf_app_text, size, ns);
    blf_put32(b + 8, static_cast<std::uint32_t>(text.size()));
    std::memcpy(b + text_fixed, text.data(), text.size());
}

BlfObjectKind decode_blf_object(const std::uint8_t* data, std::size_t size, Frame& frame, BlfObject& out)
{
    BlfObjectHeader h;
    out = BlfObject{};
    if (!parse_blf_object_header(data, size, h))
        return out.kind = BlfObjectKind::damaged;
    out.ns = blf_object_ns(h);
    const std::uint8_t* b = data + h.header_size;
    std::size_t n = size - h.header_size;
    switch (h.object_type) {
    case blf_can_message:
    case blf_can_message2:
        return decode_can(b, n, frame, out);
    case blf_can_fd_message:
        return decode_can_fd(b, n, frame, out);
    case blf_can_fd_message64:
        return decode_can_fd64(b, n, frame, out);
    case blf_lin_message:
        return decode_lin(b, n, false, frame, out);
    case blf_lin_crc_error:
        return decode_lin(b, n, true, frame, out);
    case blf_lin_message2:
        return decode_lin2(b, n, false, frame, out);
    case blf_lin_crc_error2:
        return decode_lin2(b, n, true, frame, out);
    case blf_app_text:
    case blf_event_comment:
        return decode_text(b, n, h.object_type, out);
    case blf_global_marker:
        return decode_marker(b, n, out);
    case blf_can_error:
    case blf_can_error_ext:
    case blf_can_fd_error64:
        return decode_error(b, n, h.object_type, out);
    default:
        return skip(out, other_kind(h.object_type));
    }
}

} // namespace tvr
