/*
 * Assembles in memory the opening bytes of a recording: the ID block, then a tree of linked
 * metadata blocks. A static table gives each record kind's fields by byte and bit, and
 * build_header turns every entry into a channel group with a time channel and a bus-event channel
 * composed of those fields. A block is added before anything links to it, since links hold the
 * address that add returned. Records written behind these bytes have to follow the same table,
 * record_sizes and the at offsets.
 */
#include "core/formats/mf4/mf4_header.h"

#include "core/formats/mf4/mf4_blocks.h"

#include <vector>

namespace tvr::mf4 {

namespace {

struct Member {
    const char* name; // after the group's name and a dot
    std::uint8_t data_type;
    std::uint32_t byte;
    std::uint8_t bit;
    std::uint32_t bits;
};

struct GroupDef {
    const char* name;
    std::uint8_t bus;
    std::vector<Member> members;
};

// The payload width is the only difference between the two data groups: 8 bytes give 64 bits and a
// record of 15 + 8 = 23 bytes, 64 give 512 bits and 79 bytes. IDE is bit 5 of the identifier's
// fourth byte, so bit 3 * 8 + 5 = 29 of the little-endian u32.
std::vector<Member> can_members(std::uint32_t data_bytes)
{
    return {
        {"BusChannel", dt_uint_le, at::channel, 0, 8},
        {"ID", dt_uint_le, at::id, 0, 29},
        {"IDE", dt_uint_le, at::id + 3, 5, 1},
        {"DLC", dt_uint_le, at::can_flags, 0, 4},
        {"Dir", dt_uint_le, at::can_flags, 4, 1},
        {"EDL", dt_uint_le, at::can_flags, 5, 1},
        {"BRS", dt_uint_le, at::can_flags, 6, 1},
        {"ESI", dt_uint_le, at::can_flags, 7, 1},
        {"DataLength", dt_uint_le, at::can_length, 0, 8},
        {"DataBytes", dt_bytes, at::can_data, 0, data_bytes * 8},
    };
}

// The checksum model is declared signed so that a stored 0xFF reads back as -1.
std::vector<Member> lin_members()
{
    return {
        {"BusChannel", dt_uint_le, at::channel, 0, 8},     {"ID", dt_uint_le, at::id, 0, 6},
        {"DataLength", dt_uint_le, at::lin_length, 0, 4},  {"Dir", dt_uint_le, at::lin_length, 4, 1},
        {"ChecksumModel", dt_int_le, at::lin_model, 0, 8}, {"Checksum", dt_uint_le, at::lin_checksum, 0, 8},
        {"DataBytes", dt_bytes, at::lin_data, 0, 64},
    };
}

// The order must stay that of WrittenGroup: build_header uses the position as index into
// record_sizes and Header::cg, and position + 1 as the record id. An entry moved here alone would
// describe records of another kind.
const std::vector<GroupDef>& groups()
{
    static const std::vector<GroupDef> defs = {
        {"CAN_DataFrame", si_bus_can, can_members(8)},
        {"CAN_DataFrame", si_bus_can, can_members(64)},
        {"CAN_RemoteFrame",
         si_bus_can,
         {{"BusChannel", dt_uint_le, at::channel, 0, 8},
          {"ID", dt_uint_le, at::id, 0, 29},
          {"IDE", dt_uint_le, at::id + 3, 5, 1},
          {"DLC", dt_uint_le, at::can_flags, 0, 4},
          {"Dir", dt_uint_le, at::can_flags, 4, 1},
          {"DataLength", dt_uint_le, at::can_length, 0, 8}}},
        {"CAN_ErrorFrame",
         si_bus_can,
         {{"BusChannel", dt_uint_le, at::channel, 0, 8},
          {"ErrorType", dt_uint_le, at::error_type, 0, 8},
          {"Dir", dt_uint_le, at::error_dir, 0, 1},
          {"ErrorClass", dt_uint_le, at::error_class, 0, 29},
          {"ErrorData", dt_bytes, at::error_data, 0, 64}}},
        {"LIN_Frame", si_bus_lin, lin_members()},
        {"LIN_ChecksumError", si_bus_lin, lin_members()},
    };
    return defs;
}

// Sets only the name (link 2). Callers add the links that differ: 0 the next channel, 1 the
// composition, 4 the conversion, 6 the unit.
std::uint64_t add_channel(BlockBuilder& b, std::uint64_t name, std::uint8_t type, std::uint8_t sync,
                          std::uint8_t data_type, std::uint32_t byte, std::uint8_t bit, std::uint32_t bits,
                          std::uint32_t flags)
{
    const std::uint64_t cn = b.add("CN", 8, 72);
    b.set_link(cn, 2, name);
    std::uint8_t* d = b.data(cn);
    d[0] = type;
    d[1] = sync;
    d[2] = data_type;
    d[3] = bit;
    put_u(d + 4, byte, 4);
    put_u(d + 8, bits, 4);
    put_u(d + 12, flags, 4);
    return cn;
}

} // namespace

std::string history_xml(std::string_view text)
{
    return "<FHcomment>\n<TX>" + xml_escaped(text) +
           "</TX>\n<tool_id>Nelvar Tracelet</tool_id>\n<tool_vendor>Nelvar</tool_vendor>\n"
           "<tool_version>2</tool_version>\n</FHcomment>";
}

Header build_header(const HeaderSettings& s)
{
    Header h;
    BlockBuilder b(id_block_size);
    h.hd = b.add("HD", 6, 32);
    {
        std::uint8_t* d = b.data(h.hd);
        // The field is unsigned, so a start before 1970 is stored as 0 rather than wrapping to a
        // huge time.
        put_u(d, static_cast<std::uint64_t>(s.start_unix_ns > 0 ? s.start_unix_ns : 0), 8);
        // A negative offset is kept as two's complement: -60 minutes becomes 0xFFC4.
        put_u(d + 8, static_cast<std::uint16_t>(s.zone_minutes), 2);
        d[12] = s.start_unix_ns > 0 ? 0x02 : 0; // time zone offsets valid
    }
    h.ev_link = h.hd + header_size + 4 * 8;

    // The first history entry early, so that a recording part is known by its first bytes.
    const std::uint64_t fh_md = b.add_md(history_xml(s.first_entry));
    const std::uint64_t fh = b.add("FH", 2, 16);
    b.set_link(fh, 1, fh_md);
    put_u(b.data(fh), static_cast<std::uint64_t>(s.start_unix_ns > 0 ? s.start_unix_ns : 0), 8);
    put_u(b.data(fh) + 8, static_cast<std::uint16_t>(s.zone_minutes), 2);
    b.data(fh)[12] = 0x02;
    b.set_link(h.hd, 1, fh);
    h.fh_link = fh + header_size;

    const std::uint64_t seconds = b.add_text("s");
    // Shared by the time channels of all groups: 24 fixed bytes, then the offset 0 and the factor
    // 1e-9, so a raw 1500000000 ns reads as 1.5 s.
    const std::uint64_t cc = b.add("CC", 4, 24 + 16);
    {
        std::uint8_t* d = b.data(cc);
        d[0] = 1; // linear
        put_u(d + 6, 2, 2);
        put_double(d + 24, 0.0);
        put_double(d + 32, 1e-9);
    }
    b.set_link(cc, 1, seconds);
    const std::uint64_t time_name = b.add_text("Timestamp");

    // Indexed by bus type, so both si_bus values must be below 4.
    std::uint64_t sources[4] = {};
    for (std::uint8_t bus : {si_bus_can, si_bus_lin}) {
        const std::uint64_t name = b.add_text(bus == si_bus_can ? "CAN" : "LIN");
        const std::uint64_t si = b.add("SI", 3, 8);
        b.set_link(si, 0, name);
        b.set_link(si, 1, name);
        b.data(si)[0] = 2; // bus
        b.data(si)[1] = bus;
        sources[bus] = si;
    }

    const std::uint64_t dg = b.add("DG", 4, 8);
    b.data(dg)[0] = 1; // one-byte record ids
    b.set_link(h.hd, 0, dg);
    std::uint64_t previous_cg = 0;
    const auto& defs = groups();
    for (std::size_t g = 0; g < defs.size(); ++g) {
        const GroupDef& def = defs[g];
        const std::string group(def.name);
        const std::uint64_t acq_name = b.add_text(group);
        std::uint64_t next_member = 0;
        // Members last to first, so each links the one after it.
        for (std::size_t m = def.members.size(); m-- > 0;) {
            const Member& mem = def.members[m];
            const std::uint64_t name = b.add_text(group + "." + mem.name);
            const std::uint64_t cn = add_channel(b, name, cn_fixed, 0, mem.data_type, mem.byte, mem.bit,
                                                 mem.bits, cn_flag_bus_event);
            b.set_link(cn, 0, next_member);
            next_member = cn;
        }
        const std::uint64_t frame_name = b.add_text(group);
        // The parent of the fields covers the record from the bus channel to its end, leaving out
        // the 8-byte time: (23 - 8) * 8 = 120 bits for the first group.
        const std::uint64_t frame =
            add_channel(b, frame_name, cn_fixed, 0, dt_bytes, at::channel, 0,
                        (record_sizes[g] - static_cast<std::uint32_t>(at::channel)) * 8, cn_flag_bus_event);
        b.set_link(frame, 1, next_member);
        // The group's channel list is just time, then frame; the fields are reached through the
        // frame's composition link.
        const std::uint64_t time = add_channel(b, time_name, cn_master, sync_time, dt_uint_le, 0, 0, 64, 0);
        b.set_link(time, 0, frame);
        b.set_link(time, 4, cc);
        b.set_link(time, 6, seconds);

        const std::uint64_t cg = b.add("CG", 6, 32);
        b.set_link(cg, 1, time);
        b.set_link(cg, 2, acq_name);
        b.set_link(cg, 3, sources[def.bus]);
        std::uint8_t* d = b.data(cg);
        // The record id, 1 for the first group. The cycle count in the next 8 bytes is not set
        // here; cg_cycle_count_at locates it for the end of the recording.
        put_u(d, g + 1, 8);
        put_u(d + 16, cg_flag_bus_event | cg_flag_plain_bus_event, 2);
        put_u(d + 18, '.', 2);
        put_u(d + 24, record_sizes[g], 4);
        // The first group hangs from the data group and each later one from its predecessor, so
        // the list runs in record id order.
        if (previous_cg)
            b.set_link(previous_cg, 0, cg);
        else
            b.set_link(dg, 1, cg);
        previous_cg = cg;
        h.cg[g] = cg;
    }

    const std::uint64_t hl = b.add("HL", 1, 8);
    b.set_link(dg, 2, hl);
    // Position of the HL block's link 0, which is not set here because no data list exists yet.
    h.dl_link = hl + header_size;

    // The ID block in front: unfinalized until the cycle counts are written at the end.
    std::string id(id_block_size, '\0');
    std::memcpy(id.data(), "UnFinMF 4.11    Tracelet", 24);
    put_u(reinterpret_cast<std::uint8_t*>(id.data()) + 28, 411, 2);
    put_u(reinterpret_cast<std::uint8_t*>(id.data()) + id_unfinalized_at, unfinalized_cycle_counts, 2);
    // Rounds the length up to a multiple of 8, as blocks must start on such addresses: 1001
    // becomes 1008.
    b.bytes().resize((b.bytes().size() + 7) / 8 * 8, '\0');
    h.bytes = id + b.bytes();
    return h;
}

} // namespace tvr::mf4
