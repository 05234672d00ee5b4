// MF4 blocks: the byte layout shared by the reader and the writer (mf4_layout.md describes it). Every
// field is little-endian; a block is a 24-byte header, its links and its data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tvr::mf4 {

inline constexpr std::size_t id_block_size = 64;
inline constexpr std::size_t header_size = 24; // "##XX", 4 reserved, length u64, link count u64

inline std::uint64_t get_u(const std::uint8_t* p, unsigned bytes)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}
inline std::uint16_t get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(get_u(p, 2));
}
inline std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(get_u(p, 4));
}
inline std::uint64_t get64(const std::uint8_t* p)
{
    return get_u(p, 8);
}
inline double get_double(const std::uint8_t* p)
{
    const std::uint64_t bits = get64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void put_u(std::uint8_t* p, std::uint64_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_double(std::uint8_t* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_u(p, bits, 8);
}

// Channel types, sync types and data types of a CN block.
enum CnType : std::uint8_t {
    cn_fixed = 0,
    cn_vlsd = 1,
    cn_master = 2,
    cn_virtual_master = 3,
    cn_virtual = 6
};
enum CnDataType : std::uint8_t {
    dt_uint_le = 0,
    dt_uint_be = 1,
    dt_int_le = 2,
    dt_int_be = 3,
    dt_float_le = 4,
    dt_float_be = 5,
    dt_bytes = 10,
};
inline constexpr std::uint8_t sync_time = 1;
inline constexpr std::uint16_t cg_flag_vlsd = 0x01;
inline constexpr std::uint16_t cg_flag_bus_event = 0x02;
inline constexpr std::uint16_t cg_flag_plain_bus_event = 0x04;
inline constexpr std::uint32_t cn_flag_bus_event = 0x400;
inline constexpr std::uint8_t ev_type_marker = 6;
inline constexpr std::uint8_t ev_cause_user = 4;
inline constexpr std::uint8_t si_bus_can = 2;
inline constexpr std::uint8_t si_bus_lin = 3;

// One block read whole: its four-character id ("##CN"), links and data.
struct Block {
    char id[2] = {}; // the two letters after "##"
    std::vector<std::uint64_t> links;
    std::string data;

    bool is(const char* two) const { return id[0] == two[0] && id[1] == two[1]; }
    std::uint64_t link(std::size_t i) const { return i < links.size() ? links[i] : 0; }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(data.data()); }
    // Field readers that give 0 past the data's end, so that a short block reads as zeros.
    std::uint64_t u(std::size_t at, unsigned size) const
    {
        return at + size <= data.size() ? get_u(bytes() + at, size) : 0;
    }
    double real(std::size_t at) const { return at + 8 <= data.size() ? get_double(bytes() + at) : 0.0; }
};

// The block header at p (24 bytes available). False when it is not one: no "##" and two capital
// letters, a length below the header and links, or more links than the length holds.
struct BlockHeader {
    char id[2] = {};
    std::uint64_t length = 0;
    std::uint64_t link_count = 0;
};
bool parse_header(const std::uint8_t* p, BlockHeader& header);

// Splits a whole block's bytes into its links and data.
Block parse_block(const BlockHeader& header, std::string_view whole);

// The text of a TX block (up to its first NUL), or the <TX> element of an MD block's XML with its
// entities resolved and surrounding white space trimmed.
std::string block_text(const Block& block);

// Builds blocks into a file image: each block starts 8-byte aligned at the image's end.
class BlockBuilder {
public:
    explicit BlockBuilder(std::uint64_t base) : base_(base) {}

    // Appends a block with `links` zero links and `data_size` zero data bytes; returns its address.
    std::uint64_t add(const char* two, std::size_t links, std::size_t data_size);
    void set_link(std::uint64_t block, std::size_t i, std::uint64_t target);
    std::uint8_t* data(std::uint64_t block); // its data bytes
    // A TX block holding `text`, or an MD block holding `xml`.
    std::uint64_t add_text(std::string_view text);
    std::uint64_t add_md(std::string_view xml);

    std::uint64_t end() const { return base_ + bytes_.size(); }
    std::string& bytes() { return bytes_; }

private:
    std::uint8_t* at(std::uint64_t address)
    {
        return reinterpret_cast<std::uint8_t*>(bytes_.data() + (address - base_));
    }
    std::uint64_t base_;
    std::string bytes_;
};

// `text` with the five XML entities escaped.
std::string xml_escaped(std::string_view text);

} // namespace tvr::mf4
