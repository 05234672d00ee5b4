// Building BLF bytes by hand, for the objects and faults this program's writer never produces.
#pragma once

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/blf_layout.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tvr::blf_build {

// Little-endian fields appended one after the other.
struct Bytes {
    std::string s;
    Bytes& u8(std::uint32_t v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& u64(std::uint64_t v)
    {
        return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
    }
    Bytes& zeros(std::size_t n)
    {
        s.append(n, '\0');
        return *this;
    }
    Bytes& text(std::string_view t)
    {
        s.append(t);
        return *this;
    }
};

// One object with its padding: header version 1 (or 2), timestamp in ns (flags 2) or 10 us (flags 1).
inline std::string object(std::uint32_t type, const std::string& body, std::uint64_t timestamp,
                          std::uint32_t flags = 2, int version = 1)
{
    std::size_t header = version == 2 ? blf_header_v2_size : blf_header_v1_size;
    Bytes b;
    b.text("LOBJ").u16(static_cast<std::uint32_t>(header)).u16(static_cast<std::uint32_t>(version));
    b.u32(static_cast<std::uint32_t>(header + body.size())).u32(type).u32(flags);
    if (version == 2)
        b.u8(0).u8(0).u16(0).u64(timestamp).u64(0);
    else
        b.u16(0).u16(0).u64(timestamp);
    b.text(body).zeros((header + body.size()) % 4);
    return b.s;
}

// A container of `payload` (inner objects, or a part of them), zlib or stored.
inline std::string container(const std::string& payload, bool compress = true)
{
    BlfDeflater deflater(compress ? blf_default_level : 0);
    std::string out;
    deflater.append_container(out, payload);
    return out;
}

// A file: a header with a start time of 2026-12-22 10:00:00.000 UTC, then the top-level objects.
inline std::string file(std::initializer_list<std::string> objects)
{
    BlfFileHeader header;
    header.start = {2026, 12, 2, 22, 10, 0, 0, 0};
    std::string out;
    append_blf_file_header(out, header);
    for (const std::string& o : objects)
        out += o;
    return out;
}

inline std::string can_body(std::uint32_t channel, std::uint8_t flags, std::uint8_t dlc, std::uint32_t id,
                            std::string_view data = "")
{
    Bytes b;
    b.u16(channel).u8(flags).u8(dlc).u32(id).text(data).zeros(8 - data.size());
    return b.s;
}

// CAN FD message 64 with only the valid data bytes stored.
inline std::string fd64_body(std::uint32_t channel, std::uint8_t dlc, std::uint32_t id, std::uint32_t flags,
                             std::uint8_t dir, std::string_view data)
{
    Bytes b;
    b.u8(channel).u8(dlc).u8(static_cast<std::uint32_t>(data.size())).u8(0).u32(id).u32(0).u32(flags);
    b.u32(0).u32(0).u32(0).u32(0).u16(0).u8(dir).u8(0).u32(0).text(data);
    return b.s;
}

inline std::string lin_body(std::uint32_t channel, std::uint8_t id, std::string_view data, std::uint8_t crc,
                            std::uint8_t dir)
{
    Bytes b;
    b.u16(channel).u8(id).u8(static_cast<std::uint32_t>(data.size())).text(data).zeros(8 - data.size());
    b.u8(0).u8(0).u8(0).u8(0).u16(crc).u8(dir).u8(0);
    return b.s;
}

inline std::string app_text_body(std::string_view text, std::uint32_t source = 0)
{
    Bytes b;
    b.u32(source).u32(0).u32(static_cast<std::uint32_t>(text.size())).u32(0).text(text);
    return b.s;
}

inline std::string marker_body(std::string_view group, std::string_view name, std::string_view description)
{
    Bytes b;
    b.u32(0).u32(0).u32(0).u8(1).zeros(3);
    b.u32(static_cast<std::uint32_t>(group.size())).u32(static_cast<std::uint32_t>(name.size()));
    b.u32(static_cast<std::uint32_t>(description.size())).zeros(12);
    b.text(group).text(name).text(description);
    return b.s;
}

} // namespace tvr::blf_build
