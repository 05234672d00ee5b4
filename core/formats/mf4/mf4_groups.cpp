#include "core/formats/mf4/mf4_groups.h"

#include <algorithm>
#include <cmath>

namespace tvr::mf4 {

namespace {

constexpr std::size_t max_channels = 4096; // per group, composition members included
constexpr int max_depth = 4;               // compositions within compositions

// SocketCAN's protocol error location of a CRC error (CAN_ERR_PROT_LOC_CRC_SEQ).
constexpr std::uint8_t location_crc = 0x08;

std::string_view short_name(std::string_view name)
{
    const std::size_t dot = name.find_last_of(".\\/");
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

Conversion read_conversion(Metadata& meta, std::uint64_t address)
{
    Conversion c;
    const Block* cc = meta.get(address, "CC");
    if (!cc)
        return c;
    c.type = static_cast<std::uint8_t>(cc->u(0, 1));
    const std::size_t count = static_cast<std::size_t>(cc->u(6, 2));
    for (std::size_t i = 0; i < count && 24 + 8 * i + 8 <= cc->data.size(); ++i)
        c.values.push_back(cc->real(24 + 8 * i));
    // Linear with factor 1 and offset 0 is the identity: the fast path.
    if (c.type == 1 && c.values.size() >= 2 && c.values[0] == 0.0 && c.values[1] == 1.0)
        c.type = 0;
    if (c.type > 6)
        c.type = 0;
    return c;
}

struct Builder {
    Metadata& meta;
    GroupLayout& out;
    std::size_t channels = 0;

    Field field(const Block& cn)
    {
        Field f;
        f.present = true;
        f.type = static_cast<std::uint8_t>(cn.u(0, 1));
        f.data_type = static_cast<std::uint8_t>(cn.u(2, 1));
        f.bit_offset = static_cast<std::uint8_t>(cn.u(3, 1));
        f.byte_offset = static_cast<std::uint32_t>(cn.u(4, 4));
        f.bit_count = static_cast<std::uint32_t>(cn.u(8, 4));
        f.conversion = read_conversion(meta, cn.link(4));
        f.data_link = cn.link(5);
        const bool virtual_channel = f.type == cn_virtual || f.type == cn_virtual_master;
        if (virtual_channel)
            f.bit_count = 0;
        // Fields must lie inside the record; a byte array may be long, a number at most 64 bits.
        const std::uint64_t end_bit = std::uint64_t{f.byte_offset} * 8 + f.bit_offset + f.bit_count;
        const bool bytes = f.data_type == dt_bytes || f.type == cn_vlsd;
        if (end_bit > out.record_size * 8 || (!bytes && f.bit_offset + std::uint64_t{f.bit_count} > 64) ||
            (f.type == cn_vlsd && f.bit_count > 64))
            f.present = false;
        f.prepare();
        return f;
    }

    void assign(std::string_view name, const Field& f)
    {
        struct Slot {
            std::string_view name;
            Field GroupLayout::*field;
        };
        static constexpr Slot slots[] = {
            {"BusChannel", &GroupLayout::bus_channel},
            {"ID", &GroupLayout::id},
            {"IDE", &GroupLayout::ide},
            {"DLC", &GroupLayout::dlc},
            {"DataLength", &GroupLayout::data_length},
            {"DataBytes", &GroupLayout::data_bytes},
            {"Dir", &GroupLayout::dir},
            {"EDL", &GroupLayout::edl},
            {"BRS", &GroupLayout::brs},
            {"ESI", &GroupLayout::esi},
            {"ErrorType", &GroupLayout::error_type},
            {"ErrorClass", &GroupLayout::error_class},
            {"ErrorData", &GroupLayout::error_data},
            {"Checksum", &GroupLayout::checksum},
            {"CRC", &GroupLayout::checksum},
            {"ChecksumModel", &GroupLayout::checksum_model},
        };
        for (const Slot& s : slots)
            if (s.name == name && !(out.*s.field).present) {
                out.*s.field = f;
                return;
            }
    }

    // The channels of a list (a group's, or a composition's members).
    void channels_of(std::uint64_t first, int depth, std::string& frame_name)
    {
        std::uint64_t next = first;
        while (next && channels++ < max_channels) {
            const Block* cn = meta.get(next, "CN");
            if (!cn)
                return;
            const std::uint64_t address = next;
            next = cn->link(0);
            if (next == address)
                next = 0;
            const std::string name = meta.text(cn->link(2));
            const auto type = cn->u(0, 1);
            if ((type == cn_master || type == cn_virtual_master) && cn->u(1, 1) == sync_time) {
                if (!out.time.present)
                    out.time = field(*cn);
                continue;
            }
            if (const Block* member = meta.get(cn->link(1), "CN"); member && depth < max_depth) {
                (void)member;
                if (frame_name.empty())
                    frame_name = name;
                channels_of(cn->link(1), depth + 1, frame_name);
                continue;
            }
            if (frame_name.empty()) {
                const std::size_t dot = name.find('.');
                if (dot != std::string::npos)
                    frame_name = name.substr(0, dot);
            }
            assign(short_name(name), field(*cn));
        }
    }
};

void time_factor(GroupLayout& g)
{
    const Conversion& c = g.time.conversion;
    double factor = 0;
    if (c.identity())
        factor = 1e9;
    else if (c.type == 1 && c.values.size() >= 2 && c.values[0] == 0.0)
        factor = c.values[1] * 1e9;
    const double whole = std::round(factor);
    g.time_factor_ns = factor >= 1 && std::abs(factor - whole) < 1e-6 * whole ? whole : 0;
}

} // namespace

std::string Metadata::text(std::uint64_t address)
{
    auto it = address ? blocks.find(address) : blocks.end();
    if (it == blocks.end()) {
        waiting = waiting || (address && address >= pos);
        return {};
    }
    if (!it->second.is("TX") && !it->second.is("MD"))
        return {};
    return block_text(it->second);
}

double Conversion::apply(double x) const
{
    const auto& v = values;
    switch (type) {
    case 1:
        return v.size() >= 2 ? v[0] + v[1] * x : x;
    case 2:
        if (v.size() >= 6) {
            const double d = v[3] * x * x + v[4] * x + v[5];
            return d == 0 ? x : (v[0] * x * x + v[1] * x + v[2]) / d;
        }
        return x;
    case 4:
    case 5: {
        // Pairs of key and value, keys ascending.
        const std::size_t n = v.size() / 2;
        if (n == 0)
            return x;
        for (std::size_t i = 0; i < n; ++i)
            if (v[2 * i] == x)
                return v[2 * i + 1];
        if (x <= v[0])
            return v[1];
        if (x >= v[2 * (n - 1)])
            return v[2 * (n - 1) + 1];
        for (std::size_t i = 1; i < n; ++i)
            if (x < v[2 * i]) {
                const double k0 = v[2 * (i - 1)], k1 = v[2 * i];
                const double y0 = v[2 * (i - 1) + 1], y1 = v[2 * i + 1];
                if (type == 4)
                    return k1 == k0 ? y0 : y0 + (y1 - y0) * (x - k0) / (k1 - k0);
                return x - k0 <= k1 - x ? y0 : y1; // the nearest key
            }
        return x;
    }
    case 6: {
        // Triples of lower key, upper key and value, then the default value.
        const std::size_t n = v.size() / 3;
        for (std::size_t i = 0; i < n; ++i)
            if (x >= v[3 * i] && x <= v[3 * i + 1])
                return v[3 * i + 2];
        return v.size() % 3 == 1 ? v.back() : x;
    }
    default:
        return x;
    }
}

void Field::prepare()
{
    const bool virtual_channel = type == cn_virtual || type == cn_virtual_master;
    bytes = virtual_channel || bit_count == 0 || bit_count > 64
                ? 0
                : static_cast<std::uint8_t>(std::min<std::uint32_t>((bit_offset + bit_count + 7) / 8, 8));
    big_endian = data_type == dt_uint_be || data_type == dt_int_be || data_type == dt_float_be;
    plain = data_type == dt_uint_le && conversion.identity() && !virtual_channel;
}

std::uint64_t Field::raw(const std::uint8_t* record, std::uint64_t index) const
{
    if (bytes == 0)
        return type == cn_virtual || type == cn_virtual_master ? index : 0;
    std::uint64_t v = 0;
    const std::uint8_t* p = record + byte_offset;
    if (big_endian) {
        for (unsigned i = 0; i < bytes; ++i)
            v = v << 8 | p[i];
    } else if (bytes == 1) {
        v = p[0];
    } else if (bytes == 4) {
        v = get32(p);
    } else {
        v = get_u(p, bytes);
    }
    v >>= bit_offset;
    if (bit_count < 64)
        v &= (std::uint64_t{1} << bit_count) - 1;
    return v;
}

double Field::value(const std::uint8_t* record, std::uint64_t index) const
{
    return conversion.apply(number(record, index));
}

double Field::number(const std::uint8_t* record, std::uint64_t index) const
{
    const std::uint64_t r = raw(record, index);
    double x;
    if (data_type == dt_float_le || data_type == dt_float_be) {
        if (bit_count == 32) {
            const auto bits = static_cast<std::uint32_t>(r);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            x = f;
        } else {
            std::memcpy(&x, &r, sizeof x);
        }
    } else if ((data_type == dt_int_le || data_type == dt_int_be) && bit_count > 0 && bit_count < 64 &&
               (r >> (bit_count - 1)) & 1) {
        x = static_cast<double>(static_cast<std::int64_t>(r | ~((std::uint64_t{1} << bit_count) - 1)));
    } else if (data_type == dt_int_le || data_type == dt_int_be) {
        x = static_cast<double>(static_cast<std::int64_t>(r));
    } else {
        x = static_cast<double>(r);
    }
    return x;
}

std::int64_t Field::integer(const std::uint8_t* record, std::uint64_t index) const
{
    if (plain || (conversion.identity() && data_type == dt_uint_be))
        return static_cast<std::int64_t>(raw(record, index));
    const double v = value(record, index);
    if (!(v > -9.2e18 && v < 9.2e18))
        return -1;
    return std::llround(v);
}

bool build_group(Metadata& meta, std::uint64_t cg_address, GroupLayout& out)
{
    meta.waiting = false;
    const Block* cg = meta.get(cg_address, "CG");
    if (!cg)
        return false;
    out = GroupLayout{};
    out.record_id = cg->u(0, 8);
    const auto flags = static_cast<std::uint16_t>(cg->u(16, 2));
    out.record_size = std::uint64_t{static_cast<std::uint32_t>(cg->u(24, 4))} + cg->u(28, 4);
    if (flags & cg_flag_vlsd) {
        out.kind = GroupKind::vlsd;
        return !meta.waiting;
    }
    if (const Block* si = meta.get(cg->link(3), "SI"))
        out.bus_type = static_cast<std::uint8_t>(si->u(1, 1));
    std::string name = meta.text(cg->link(2));
    std::string frame_name;
    Builder b{meta, out};
    b.channels_of(cg->link(1), 0, frame_name);
    if (meta.waiting)
        return false;
    if (name.empty())
        name = frame_name;
    out.name = name;
    out.skipped = name.empty() ? std::string("records of unnamed groups") : name + " records";
    struct Known {
        std::string_view name;
        GroupKind kind;
    };
    static constexpr Known known[] = {
        {"CAN_DataFrame", GroupKind::can_data},
        {"CAN_RemoteFrame", GroupKind::can_remote},
        {"CAN_ErrorFrame", GroupKind::can_error},
        {"LIN_Frame", GroupKind::lin_frame},
        {"LIN_ChecksumError", GroupKind::lin_checksum_error},
    };
    out.kind = GroupKind::other;
    for (const Known& k : known)
        if (name == k.name || frame_name == k.name)
            out.kind = k.kind;
    const bool frames = out.kind == GroupKind::can_data || out.kind == GroupKind::lin_frame ||
                        out.kind == GroupKind::lin_checksum_error;
    const bool needs_id = out.kind != GroupKind::other && out.kind != GroupKind::can_error;
    if ((needs_id && !out.id.present) || (frames && !out.data_bytes.present)) {
        out.skipped = out.name + " records without identifier or data bytes";
        out.kind = GroupKind::other;
    }
    time_factor(out);
    return true;
}

std::int64_t record_time_ns(const GroupLayout& g, const std::uint8_t* record, std::uint64_t index)
{
    if (!g.time.present)
        return 0;
    const Field& t = g.time;
    if (g.time_factor_ns > 0 && (t.data_type == dt_uint_le || t.data_type == dt_uint_be) &&
        t.type != cn_virtual_master) {
        const std::uint64_t raw = t.raw(record, index);
        if (g.time_factor_ns == 1)
            return static_cast<std::int64_t>(raw);
        const auto factor = static_cast<std::uint64_t>(g.time_factor_ns);
        return raw > static_cast<std::uint64_t>(INT64_MAX) / factor ? INT64_MAX
                                                                    : static_cast<std::int64_t>(raw * factor);
    }
    double seconds;
    if (g.time_factor_ns > 0) {
        // Whole nanoseconds per unit: multiply the raw value first, which keeps float times exact.
        const double ns = t.number(record, index) * g.time_factor_ns;
        return ns > 9.2e18 ? INT64_MAX : ns < -9.2e18 ? INT64_MIN : std::llround(ns);
    }
    seconds = t.value(record, index);
    const double ns = seconds * 1e9;
    return ns > 9.2e18 ? INT64_MAX : ns < -9.2e18 ? INT64_MIN : std::llround(ns);
}

std::uint8_t lin_protected_id(std::uint32_t id)
{
    auto bit = [id](int n) { return (id >> n) & 1u; };
    const std::uint32_t p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const std::uint32_t p1 = ~(bit(1) ^ bit(3) ^ bit(4) ^ bit(5)) & 1u;
    return static_cast<std::uint8_t>(id | p0 << 6 | p1 << 7);
}

std::uint8_t length_to_dlc(unsigned length)
{
    static constexpr unsigned lengths[] = {12, 16, 20, 24, 32, 48, 64};
    if (length <= 8)
        return static_cast<std::uint8_t>(length);
    for (unsigned i = 0; i < 7; ++i)
        if (length <= lengths[i])
            return static_cast<std::uint8_t>(9 + i);
    return 15;
}

unsigned dlc_to_length(unsigned dlc, bool fd)
{
    static constexpr unsigned lengths[] = {12, 16, 20, 24, 32, 48, 64};
    if (dlc <= 8)
        return dlc;
    return fd ? lengths[std::min(dlc, 15u) - 9] : 8;
}

std::uint8_t mdf_error_type(const ErrorFrameEvent& e)
{
    if (e.error_class & CanErrAck)
        return 5;
    if (!(e.error_class & CanErrProt))
        return 0;
    const std::uint8_t type = e.data[2];
    if (type & (CanErrProtBit | CanErrProtBit0 | CanErrProtBit1))
        return 1;
    if (type & CanErrProtForm)
        return 2;
    if (type & CanErrProtStuff)
        return 3;
    if (e.data[3] == location_crc)
        return 4;
    return 0;
}

void error_from_type(std::uint8_t type, ErrorFrameEvent& e)
{
    e.error_class = CanErrBusError;
    std::fill(std::begin(e.data), std::end(e.data), std::uint8_t{0});
    switch (type) {
    case 1:
        e.error_class |= CanErrProt;
        e.data[2] = CanErrProtBit;
        break;
    case 2:
        e.error_class |= CanErrProt;
        e.data[2] = CanErrProtForm;
        break;
    case 3:
        e.error_class |= CanErrProt;
        e.data[2] = CanErrProtStuff;
        break;
    case 4:
        e.error_class |= CanErrProt;
        e.data[3] = location_crc;
        break;
    case 5:
        e.error_class |= CanErrAck;
        break;
    default:
        break;
    }
}

RecordResult read_record(const GroupLayout& g, const std::uint8_t* rec, std::uint64_t index,
                         std::string_view payload, Frame& frame, ErrorFrameEvent& error)
{
    const bool lin = g.kind == GroupKind::lin_frame || g.kind == GroupKind::lin_checksum_error;
    std::int64_t channel = g.bus_channel.present ? g.bus_channel.integer(rec, index) : 1;
    if (channel == 0)
        channel = 1; // some writers count channels from 0
    const std::int64_t buses = lin ? 2 : std::int64_t{trace_bus_count};
    if (channel < 1 || channel > buses)
        return {RecordRead::skipped,
                static_cast<std::uint32_t>(std::clamp<std::int64_t>(channel, 0, 0xFFFF))};
    const auto bus = static_cast<std::uint8_t>(channel - 1);
    const bool tx = g.dir.present && g.dir.integer(rec, index) == 1;

    if (g.kind == GroupKind::can_error) {
        error = ErrorFrameEvent{};
        error.bus = bus;
        error.tx = tx;
        if (g.error_class.present && g.error_data.present && g.error_data.bit_count >= 64 &&
            g.error_data.type != cn_vlsd) {
            error.error_class =
                static_cast<std::uint32_t>(g.error_class.integer(rec, index)) & can_error_class_mask;
            std::memcpy(error.data, rec + g.error_data.byte_offset, 8);
        } else {
            error_from_type(
                static_cast<std::uint8_t>(g.error_type.present ? g.error_type.integer(rec, index) : 0),
                error);
        }
        return {RecordRead::error_frame, 0};
    }

    frame = Frame{};
    frame.bus = bus;
    std::uint64_t id = static_cast<std::uint64_t>(g.id.integer(rec, index));
    bool extended = false;
    if (!lin) {
        extended = (id & 0x80000000u) != 0 || (g.ide.present && g.ide.integer(rec, index) == 1);
        id &= 0x1FFFFFFF;
    }
    frame.id = static_cast<std::uint32_t>(std::min<std::uint64_t>(id, 0xFFFFFFFF));
    if (tx) {
        frame.flags |= Tx;
        frame.tx = true;
    }
    if (lin) {
        frame.flags |= LIN;
        frame.pid = lin_protected_id(frame.id & 0x3F);
        if (g.checksum.present)
            frame.checksum = static_cast<std::uint8_t>(g.checksum.integer(rec, index));
        if (g.checksum_model.present) {
            const std::int64_t model = g.checksum_model.integer(rec, index);
            frame.checksum_type = model == 0 ? 1 : model == 1 ? 2 : 0;
        }
        if (g.kind == GroupKind::lin_checksum_error)
            frame.errors |= LinChecksum;
    } else {
        if (extended)
            frame.flags |= Extended;
        const bool fd = g.edl.present && g.edl.integer(rec, index) == 1;
        if (fd) {
            frame.flags |= FD;
            if (g.brs.present && g.brs.integer(rec, index) == 1)
                frame.flags |= BRS;
            if (g.esi.present && g.esi.integer(rec, index) == 1)
                frame.flags |= ESI;
        }
        if (g.kind == GroupKind::can_remote)
            frame.flags |= RTR;
    }
    std::int64_t length = -1;
    if (g.data_length.present)
        length = g.data_length.integer(rec, index);
    else if (g.dlc.present)
        length =
            dlc_to_length(static_cast<unsigned>(std::clamp<std::int64_t>(g.dlc.integer(rec, index), 0, 15)),
                          (frame.flags & FD) != 0);
    if (g.kind == GroupKind::can_remote) {
        if (g.dlc.present)
            length = std::clamp<std::int64_t>(g.dlc.integer(rec, index), 0, 8);
        frame.length = static_cast<std::uint8_t>(std::clamp<std::int64_t>(length, 0, 8));
        return {valid(frame) ? RecordRead::frame : RecordRead::bad, 0};
    }
    std::string_view bytes;
    if (g.payload_elsewhere())
        bytes = payload;
    else
        bytes = std::string_view(reinterpret_cast<const char*>(rec) + g.data_bytes.byte_offset,
                                 g.data_bytes.bit_count / 8);
    if (length < 0)
        length = static_cast<std::int64_t>(bytes.size());
    if (length > 64 || static_cast<std::uint64_t>(length) > bytes.size())
        return {RecordRead::bad, 0};
    frame.length = static_cast<std::uint8_t>(length);
    if (frame.length)
        std::memcpy(frame.data, bytes.data(), frame.length);
    return {valid(frame) ? RecordRead::frame : RecordRead::bad, 0};
}

} // namespace tvr::mf4
