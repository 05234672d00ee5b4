// Building small MF4 files by hand for the cases the real files lack: a bus-logging CAN group of a
// layout unlike ours (float seconds, the extended flag in bit 31 of the ID, a zero-width virtual bus
// channel, DataLength as a value table over the DLC) in sorted or unsorted data groups.
#pragma once

#include "core/formats/mf4/mf4_blocks.h"
#include "core/formats/mf4/mf4_zip.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tvr::mf4::test {

// The hand layout's record (after the record id): float64 seconds at 0, ID u32 at 8 (bit 31:
// extended), DLC in bits 0-3 of byte 12 and EDL in bit 4, DataBytes from byte 13 (8 or 64 bytes, or
// a u64 offset into signal data).
inline constexpr std::uint32_t hand_size_8 = 21;
inline constexpr std::uint32_t hand_size_64 = 77;

struct HandRecord {
    std::uint64_t record_id = 1;
    double seconds = 0;
    std::uint32_t id = 0; // bit 31 extended
    std::uint8_t dlc = 0;
    bool fd = false;
    std::vector<std::uint8_t> data; // or the offset, for payloads elsewhere
};

inline std::string hand_record(const HandRecord& r, unsigned id_size, std::uint32_t size)
{
    std::string out(id_size + size, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    put_u(p, r.record_id, id_size);
    p += id_size;
    put_double(p, r.seconds);
    put_u(p + 8, r.id, 4);
    p[12] = static_cast<std::uint8_t>(r.dlc | (r.fd ? 0x10 : 0));
    if (!r.data.empty()) // memcpy's source may not be null, even for no bytes
        std::memcpy(p + 13, r.data.data(), std::min<std::size_t>(r.data.size(), size - 13));
    return out;
}

struct HandGroup {
    std::uint64_t record_id = 1;
    std::uint32_t size = hand_size_8;
    const char* name = "CAN_DataFrame";
    std::uint8_t bus_channel = 2; // given by a zero-width virtual channel through a conversion
    bool length_table = false;    // DataLength: a value table over the DLC bits
    std::uint64_t payload = 0;    // DataBytes a VLSD channel whose signal data is there
    std::uint16_t flags = cg_flag_bus_event;
};

class HandFile {
public:
    explicit HandFile(std::int64_t start_ns = 1'600'000'000'000'000'000, std::uint8_t time_flags = 2,
                      std::int16_t zone = 0, std::int16_t dst = 0, const char* version = "4.10    ")
        : b_(id_block_size)
    {
        id_.assign(id_block_size, '\0');
        std::memcpy(id_.data(), "MDF     ", 8);
        std::memcpy(id_.data() + 8, version, 8);
        hd_ = b_.add("HD", 6, 32);
        put_u(b_.data(hd_), static_cast<std::uint64_t>(start_ns), 8);
        put_u(b_.data(hd_) + 8, static_cast<std::uint16_t>(zone), 2);
        put_u(b_.data(hd_) + 10, static_cast<std::uint16_t>(dst), 2);
        b_.data(hd_)[12] = time_flags;
    }

    void unfinalized(std::uint16_t flags)
    {
        std::memcpy(id_.data(), "UnFinMF ", 8);
        put_u(reinterpret_cast<std::uint8_t*>(id_.data()) + 60, flags, 2);
    }

    // A data group of the given channel groups; returns its DG address (data link set later).
    std::uint64_t data_group(unsigned id_size, const std::vector<HandGroup>& groups)
    {
        const std::uint64_t dg = b_.add("DG", 4, 8);
        b_.data(dg)[0] = static_cast<std::uint8_t>(id_size);
        if (last_dg_)
            b_.set_link(last_dg_, 0, dg);
        else
            b_.set_link(hd_, 0, dg);
        last_dg_ = dg;
        std::uint64_t previous = 0;
        for (const HandGroup& g : groups) {
            const std::uint64_t cg = group(g);
            if (previous)
                b_.set_link(previous, 0, cg);
            else
                b_.set_link(dg, 1, cg);
            previous = cg;
        }
        return dg;
    }

    // A VLSD channel group (records: u32 length and the bytes) to chain after `after`.
    std::uint64_t vlsd_group(std::uint64_t after, std::uint64_t record_id)
    {
        const std::uint64_t cg = b_.add("CG", 6, 32);
        put_u(b_.data(cg), record_id, 8);
        put_u(b_.data(cg) + 16, cg_flag_vlsd, 2);
        b_.set_link(after, 0, cg);
        return cg;
    }

    std::uint64_t dt(const std::string& records, const char* type = "DT")
    {
        const std::uint64_t block = b_.add(type, 0, records.size());
        std::memcpy(b_.data(block), records.data(), records.size());
        return block;
    }

    std::uint64_t dz(const std::string& data, std::uint32_t columns, const char* type = "DT")
    {
        b_.bytes().resize((b_.bytes().size() + 7) / 8 * 8, '\0');
        const std::uint64_t at = b_.end();
        append_dz(b_.bytes(), type, data, columns, 6);
        return at;
    }

    // A DL block naming `blocks` (offsets as they add up from `lengths`).
    std::uint64_t dl(const std::vector<std::uint64_t>& blocks, const std::vector<std::uint64_t>& lengths)
    {
        const std::uint64_t dl = b_.add("DL", 1 + blocks.size(), 8 + 8 * blocks.size());
        put_u(b_.data(dl) + 4, blocks.size(), 4);
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            b_.set_link(dl, 1 + i, blocks[i]);
            put_u(b_.data(dl) + 8 + 8 * i, offset, 8);
            offset += lengths[i];
        }
        return dl;
    }

    std::uint64_t hl(std::uint64_t first_dl)
    {
        const std::uint64_t hl = b_.add("HL", 1, 8);
        b_.set_link(hl, 0, first_dl);
        return hl;
    }

    std::uint64_t attachment(const std::string& name, const std::string& bytes)
    {
        const std::uint64_t file = b_.add_text(name);
        const std::uint64_t at = b_.add("AT", 4, 48 + bytes.size());
        b_.set_link(at, 1, file);
        put_u(b_.data(at), 1, 2); // embedded
        put_u(b_.data(at) + 32, bytes.size(), 8);
        put_u(b_.data(at) + 40, bytes.size(), 8);
        std::memcpy(b_.data(at) + 48, bytes.data(), bytes.size());
        b_.set_link(hd_, 3, at);
        return at;
    }

    BlockBuilder& blocks() { return b_; }
    std::string bytes() { return id_ + b_.bytes(); }

private:
    std::uint64_t channel(const char* name, std::uint8_t type, std::uint8_t data_type, std::uint32_t byte,
                          std::uint8_t bit, std::uint32_t bits, std::uint64_t next, std::uint64_t cc = 0,
                          std::uint8_t sync = 0)
    {
        const std::uint64_t tx = b_.add_text(name);
        const std::uint64_t cn = b_.add("CN", 8, 72);
        b_.set_link(cn, 0, next);
        b_.set_link(cn, 2, tx);
        b_.set_link(cn, 4, cc);
        std::uint8_t* d = b_.data(cn);
        d[0] = type;
        d[1] = sync;
        d[2] = data_type;
        d[3] = bit;
        put_u(d + 4, byte, 4);
        put_u(d + 8, bits, 4);
        return cn;
    }

    std::uint64_t conversion(std::uint8_t type, const std::vector<double>& values)
    {
        const std::uint64_t cc = b_.add("CC", 4, 24 + 8 * values.size());
        b_.data(cc)[0] = type;
        put_u(b_.data(cc) + 6, values.size(), 2);
        for (std::size_t i = 0; i < values.size(); ++i)
            put_double(b_.data(cc) + 24 + 8 * i, values[i]);
        return cc;
    }

    std::uint64_t group(const HandGroup& g)
    {
        const std::string n(g.name);
        const std::uint32_t data_bits = (g.size - 13) * 8;
        std::uint64_t next = 0;
        if (g.payload) {
            next = channel((n + ".DataBytes").c_str(), cn_vlsd, dt_bytes, 13, 0, 64, next);
            b_.set_link(next, 5, g.payload);
        } else {
            next = channel((n + ".DataBytes").c_str(), cn_fixed, dt_bytes, 13, 0, data_bits, next);
        }
        if (g.length_table) {
            std::vector<double> table;
            for (int dlc = 0; dlc < 16; ++dlc) {
                static const int lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
                table.push_back(dlc);
                table.push_back(lengths[dlc]);
            }
            next = channel((n + ".DataLength").c_str(), cn_fixed, dt_uint_le, 12, 0, 4, next,
                           conversion(5, table));
        }
        next = channel((n + ".EDL").c_str(), cn_fixed, dt_uint_le, 12, 4, 1, next);
        next = channel((n + ".DLC").c_str(), cn_fixed, dt_uint_le, 12, 0, 4, next);
        next = channel((n + ".ID").c_str(), cn_fixed, dt_uint_le, 8, 0, 32, next);
        next = channel((n + ".BusChannel").c_str(), cn_virtual, dt_uint_le, 0, 0, 0, next,
                       conversion(1, {double(g.bus_channel), 0.0}));
        const std::uint64_t frame = channel(g.name, cn_fixed, dt_bytes, 8, 0, (g.size - 8) * 8, 0);
        b_.set_link(frame, 1, next);
        const std::uint64_t time = channel("t", cn_master, dt_float_le, 0, 0, 64, frame, 0, 1);
        const std::uint64_t cg = b_.add("CG", 6, 32);
        b_.set_link(cg, 1, time);
        put_u(b_.data(cg), g.record_id, 8);
        put_u(b_.data(cg) + 16, g.flags, 2);
        put_u(b_.data(cg) + 24, g.size, 4);
        return cg;
    }

    std::string id_;
    BlockBuilder b_;
    std::uint64_t hd_ = 0;
    std::uint64_t last_dg_ = 0;
};

} // namespace tvr::mf4::test
