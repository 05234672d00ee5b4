#include "analysis/frame_bits.h"
#include "core/frame.h"

#include <array>
#include <cstring>

namespace tvr {

namespace {

// Bit stuffing as a state machine over chunks of up to 8 bits. The state is the value of the last bit
// sent and how many equal bits end the stream (1 to 4; a fifth inserts a stuff bit of the other value,
// which then counts as one). State i = value * 4 + run - 1 is kept as the shift 8 * i, so that one
// table entry, a 64-bit map of the eight states to their next state and the stuff bits they insert,
// is looked up without depending on the state: the chain from chunk to chunk is a shift and a mask.
struct StuffTables {
    // maps[bits][value]: byte i of the map is for state i, (next state) * 8 | stuff bits << 6.
    std::array<std::array<std::uint64_t, 256>, 9> maps{};

    StuffTables()
    {
        for (unsigned bits = 1; bits <= 8; ++bits)
            for (unsigned value = 0; value < (1u << bits); ++value) {
                std::uint64_t map = 0;
                for (unsigned state = 0; state < 8; ++state) {
                    unsigned last = state >> 2, run = (state & 3) + 1, stuffed = 0;
                    for (unsigned k = bits; k-- > 0;) {
                        const unsigned bit = (value >> k) & 1;
                        run = bit == last ? run + 1 : 1;
                        last = bit;
                        if (run == 5) {
                            ++stuffed;
                            last ^= 1;
                            run = 1;
                        }
                    }
                    const unsigned next = last * 4 + run - 1;
                    map |= std::uint64_t{next * 8 | stuffed << 6} << (8 * state);
                }
                maps[bits][value] = map;
            }
    }
};

// CRC-15 (polynomial 0x4599) by slicing: with a zero start the CRC is linear in the message, so each
// byte's share, k bytes from the end, is looked up on its own and the shares are added (xor).
constexpr unsigned crc_bytes = 13; // 5 header bytes of an extended frame and 8 data bytes

struct CrcTables {
    std::array<std::array<std::uint16_t, 256>, crc_bytes> share{};

    CrcTables()
    {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned crc = 0;
            for (unsigned k = 0; k < crc_bytes; ++k) {
                // Shifting in the byte once, then eight zero bits for every further position.
                const unsigned in = k == 0 ? b : 0;
                for (int i = 7; i >= 0; --i) {
                    const unsigned bit = ((in >> i) & 1) ^ ((crc >> 14) & 1);
                    crc = (crc << 1) & 0x7FFF;
                    if (bit)
                        crc ^= 0x4599;
                }
                share[k][b] = static_cast<std::uint16_t>(crc);
            }
        }
    }
};

// Made when the program starts, so that no call pays for a first-use check.
const StuffTables stuff_table;
const CrcTables crc_table;

const StuffTables& stuff_tables()
{
    return stuff_table;
}

const CrcTables& crc_tables()
{
    return crc_table;
}

// Selects without a branch: a random mix of identifier forms would make a branch miss often.
inline std::uint64_t pick(bool which, std::uint64_t yes, std::uint64_t no)
{
    return no ^ ((yes ^ no) & (std::uint64_t{0} - which));
}

// Eight bytes in the order they are sent: the first highest.
inline std::uint64_t sent_order(const std::uint8_t* bytes)
{
    std::uint64_t raw;
    std::memcpy(&raw, bytes, sizeof raw);
#if defined(__GNUC__)
    return __builtin_bswap64(raw);
#else
    std::uint64_t out = 0;
    for (unsigned i = 0; i < 8; ++i)
        out = out << 8 | ((raw >> (8 * i)) & 0xFF);
    return out;
#endif
}

class Stuffer {
public:
    // The bus is idle (recessive) before the start of frame.
    Stuffer() : maps_(stuff_tables().maps) {}

    // Up to 8 bits, the first sent in the highest place.
    void put(unsigned value, unsigned bits)
    {
        const unsigned e = static_cast<unsigned>(maps_[bits][value] >> shift_) & 0xFF;
        shift_ = e & 0x3F;
        count_ += e >> 6;
    }
    unsigned count() const { return count_; }

private:
    const std::array<std::array<std::uint64_t, 256>, 9>& maps_;
    unsigned shift_ = 8 * 4; // value 1, one bit
    unsigned count_ = 0;
};

constexpr unsigned after_crc_bits =
    13; // CRC delimiter, ACK slot and delimiter, end of frame, interframe space

// The classic frame's header bits from SOF to the DLC, and how many there are.
struct Header {
    std::uint64_t bits;
    unsigned count;
};

inline Header classic_header(const Frame& f, unsigned dlc)
{
    const std::uint64_t rtr = (f.flags & RTR) ? 1 : 0;
    if (!(f.flags & Extended))
        return {(std::uint64_t{f.id & 0x7FF} << 7) | rtr << 6 | dlc, 19};
    const std::uint64_t a = (f.id >> 18) & 0x7FF, b = f.id & 0x3FFFF;
    return {a << 27 | std::uint64_t{1} << 26 | std::uint64_t{1} << 25 | b << 7 | rtr << 6 | dlc, 39};
}

std::uint16_t crc15(const Header& h, const std::uint8_t* data, unsigned length)
{
    const auto& share = crc_tables().share;
    const unsigned header_bytes = (h.count + 7) / 8; // zero bits in front leave a zero-start CRC alone
    unsigned k = header_bytes + length;
    unsigned crc = 0;
    for (unsigned i = header_bytes; i-- > 0;)
        crc ^= share[--k][(h.bits >> (8 * i)) & 0xFF];
    for (unsigned i = 0; i < length; ++i)
        crc ^= share[--k][data[i]];
    return static_cast<std::uint16_t>(crc);
}

} // namespace

std::uint8_t length_code(const Frame& f)
{
    if (f.length <= 8)
        return f.length;
    if (!(f.flags & FD))
        return 8;
    static constexpr std::uint8_t steps[] = {12, 16, 20, 24, 32, 48, 64};
    std::uint8_t code = 9;
    for (std::uint8_t s : steps) {
        if (f.length <= s)
            return code;
        ++code;
    }
    return 15;
}

unsigned code_length(std::uint8_t code, bool fd)
{
    static constexpr unsigned fd_lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    code &= 0xF;
    return fd ? fd_lengths[code] : (code > 8 ? 8u : code);
}

std::uint16_t can_crc15(const Frame& f)
{
    const unsigned dlc = length_code(f);
    const unsigned length = (f.flags & RTR) ? 0 : code_length(static_cast<std::uint8_t>(dlc), false);
    return crc15(classic_header(f, dlc), f.data, length);
}

namespace {

// The header's bits end at a byte boundary: bits in front of SOF fill its first byte. For the CRC they
// are zeros, which leave a zero-start CRC alone; for stuffing they alternate and end in a one, which
// inserts nothing and leaves the state as the idle bus does (the SOF that follows starts a run).
// The whole frame then goes through one loop over whole bytes, whose trip count is the only branch
// that depends on the frame.
constexpr unsigned max_header_bytes = 6;

struct Bytes {
    std::uint8_t at[max_header_bytes + 64];
    unsigned first;    // index of the first header byte
    unsigned data;     // index of the first data byte
    std::uint8_t mask; // of the first header byte's bits that are the frame's
};

inline void lay_out(Bytes& b, const Header& h, const Frame& f)
{
    const unsigned header_bytes = (h.count + 7) / 8;
    const unsigned pad = header_bytes * 8 - h.count;
    b.first = max_header_bytes - header_bytes;
    b.data = max_header_bytes;
    const std::uint64_t padded = h.bits | (std::uint64_t{0x55u & ((1u << pad) - 1)} << h.count);
    for (unsigned i = 0; i < max_header_bytes; ++i)
        b.at[i] = static_cast<std::uint8_t>(padded >> (8 * (max_header_bytes - 1 - i)));
    b.mask = static_cast<std::uint8_t>(0xFFu >> pad);
    std::memcpy(b.at + max_header_bytes, f.data, sizeof f.data);
}

#ifdef __SIZEOF_INT128__
using Wide = unsigned __int128;

// Alternating bits above an m-bit message, the one next to it set: they insert no stuff bits and end
// as the idle bus does, so the message can be stuffed as a fixed 13 bytes whatever its length.
inline Wide pad_above(unsigned m)
{
    const Wide alternating = (Wide{0x5555555555555555u} << 64 | 0x5555555555555555u) << (m & 1);
    return alternating & ~((Wide{1} << m) - 1);
}

// That pad for each message length, with its CRC share in the 13-byte window, which is taken out
// again so that the CRC is the message's own.
struct Pad {
    std::uint64_t lo = 0, hi = 0;
    std::uint16_t crc = 0;
};

struct Pads {
    std::array<Pad, 8 * crc_bytes> of{};

    Pads()
    {
        for (unsigned m = 1; m < 8 * crc_bytes; ++m) {
            const Wide pad = pad_above(m);
            unsigned c = 0;
            for (unsigned k = 0; k < crc_bytes; ++k)
                c ^= crc_table.share[k][static_cast<unsigned>(pad >> (8 * k)) & 0xFF];
            of[m] = {static_cast<std::uint64_t>(pad), static_cast<std::uint64_t>(pad >> 64),
                     static_cast<std::uint16_t>(c)};
        }
    }
};
const Pads pads;

// A classic frame in one pass over a fixed 13 bytes, whatever its length: header and data as one
// right-aligned number, each byte feeding the CRC's slice and the stuffing step, whose chain from byte
// to byte is a single shift (the shift count's upper bits are ignored, so no mask is needed).
std::uint64_t classic_bits(const Frame& f)
{
    const unsigned dlc = f.length <= 8 ? f.length : 8;
    const bool rtr = (f.flags & RTR) != 0;
    const unsigned length = rtr ? 0 : dlc;
    std::uint64_t raw;
    std::memcpy(&raw, f.data, sizeof raw);
    // The data in sending order, the first byte highest (the compilers with a 128-bit type have this).
    const std::uint64_t first = __builtin_bswap64(raw);
    const std::uint64_t data = length ? first >> (64 - 8 * length) : 0;
    const Header h = classic_header(f, dlc);
    const unsigned m = h.count + 8 * length;
    const Pad& pad = pads.of[m];
    const Wide message = (Wide{h.bits} << (8 * length)) | data;
    const auto hi = static_cast<std::uint64_t>(message >> 64) | pad.hi;
    const auto lo = static_cast<std::uint64_t>(message) | pad.lo;
    const auto& share = crc_table.share;
    const auto& map = stuff_table.maps[8];
    unsigned crc_a = pad.crc, crc_b = 0;
    std::uint64_t state = 8 * 4, stuffed = 0;
    for (unsigned k = crc_bytes - 1; k >= 8; --k) {
        const unsigned byte = static_cast<unsigned>(hi >> (8 * (k - 8))) & 0xFF;
        crc_a ^= share[k][byte];
        state = map[byte] >> (state & 63);
        stuffed += state & 0xC0;
    }
    for (unsigned k = 8; k-- > 0;) {
        const unsigned byte = static_cast<unsigned>(lo >> (8 * k)) & 0xFF;
        crc_b ^= share[k][byte];
        state = map[byte] >> (state & 63);
        stuffed += state & 0xC0;
    }
    const unsigned crc = crc_a ^ crc_b;
    state = map[crc >> 7] >> (state & 63);
    stuffed += state & 0xC0;
    // The last 7 CRC bits and a bit unlike the last, which inserts nothing.
    state = map[((crc << 1) & 0xFF) | (~crc & 1)] >> (state & 63);
    stuffed += state & 0xC0;
    const unsigned stuff = static_cast<unsigned>(stuffed >> 6);
    return std::uint64_t{m + 15 + stuff + after_crc_bits} | std::uint64_t{stuff} << 32;
}
#endif

struct FdCodes {
    std::array<std::uint8_t, 65> of{};

    FdCodes()
    {
        Frame f;
        f.flags = FD;
        for (unsigned n = 0; n <= 64; ++n) {
            f.length = static_cast<std::uint8_t>(n);
            of[n] = length_code(f);
        }
    }
};

const FdCodes fd_codes;

// A CAN FD frame: its header right-aligned in 6 bytes with the same pad above, then its data 8 bytes at
// a time, so that the steps of a word are unrolled and the loop runs once for each 8 bytes. A last word
// of fewer bytes is filled with alternating bits unlike the data's last, which insert nothing: dynamic
// stuffing ends with the data, and the CRC has fixed stuff bits.
std::uint64_t fd_bits(const Frame& f)
{
    const bool extended = (f.flags & Extended) != 0;
    // The length code from a table: a chain of comparisons would miss on mixed lengths.
    const unsigned dlc = fd_codes.of[f.length < 64 ? f.length : 64];
    const unsigned length = code_length(static_cast<std::uint8_t>(dlc), true);
    const std::uint64_t tail = std::uint64_t{1} << 7 | std::uint64_t{(f.flags & BRS) != 0} << 5 |
                               std::uint64_t{(f.flags & ESI) != 0} << 4 | dlc;
    const std::uint64_t base = std::uint64_t{f.id & 0x7FF} << 10 | tail;
    const std::uint64_t ext = std::uint64_t{(f.id >> 18) & 0x7FF} << 29 | std::uint64_t{3} << 27 |
                              std::uint64_t{f.id & 0x3FFFF} << 9 | tail;
    const unsigned count = extended ? 41 : 22;
    // Alternating bits above the header, the one next to it set, as the classic window has.
    const std::uint64_t pad =
        (std::uint64_t{0x555555555555} << (count & 1)) & ~((std::uint64_t{1} << count) - 1);
    const std::uint64_t header = pick(extended, ext, base) | pad;
    const auto& maps = stuff_table.maps;
    const auto& map = maps[8];
    std::uint64_t state = 8 * 4, stuffed = 0;
    for (unsigned k = 6; k-- > 1;) {
        state = map[(header >> (8 * k)) & 0xFF] >> (state & 63);
        stuffed += state & 0xC0;
    }
    state = maps[3][(header >> 5) & 7] >> (state & 63);
    stuffed += state & 0xC0;
    const unsigned arbitration_stuff = static_cast<unsigned>(stuffed >> 6);
    state = maps[5][header & 0x1F] >> (state & 63);
    stuffed += state & 0xC0;
    // Whole words straight from the frame, a byte a load; then a last word of fewer bytes.
    unsigned i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint8_t* bytes = f.data + i;
        for (unsigned k = 0; k < 8; ++k) {
            state = map[bytes[k]] >> (state & 63);
            stuffed += state & 0xC0;
        }
    }
    if (i < length) {
        // 1 to 7 bytes (4 above 8), then alternating bits unlike the last.
        const unsigned after = 64 - 8 * (length - i);
        const std::uint64_t rest = (std::uint64_t{1} << after) - 1;
        std::uint64_t word = sent_order(f.data + i);
        const std::uint64_t alternate = (word >> after) & 1 ? 0x5555555555555555u : 0xAAAAAAAAAAAAAAAAu;
        word = (word & ~rest) | (alternate & rest);
        for (unsigned k = 8; k-- > 0;) {
            state = map[(word >> (8 * k)) & 0xFF] >> (state & 63);
            stuffed += state & 0xC0;
        }
    }
    const unsigned dynamic = static_cast<unsigned>(stuffed >> 6);
    const unsigned crc_length = length <= 16 ? 17 : 21;
    const unsigned fixed = crc_length == 17 ? 6 : 7;
    unsigned nominal = count - 5 + arbitration_stuff + after_crc_bits;
    unsigned data = 5 + 8 * length + (dynamic - arbitration_stuff) + 4 + crc_length + fixed;
    if (!(f.flags & BRS)) {
        nominal += data;
        data = 0;
    }
    return std::uint64_t{nominal} | std::uint64_t{data} << 16 | std::uint64_t{dynamic + fixed} << 32;
}

} // namespace

std::uint64_t detail::packed_frame_bits(const Frame& f)
{
#ifdef __SIZEOF_INT128__
    // The common case first, on its own: the other kinds' registers and tables stay out of its way.
    if (!(f.flags & (LIN | FD)))
        return classic_bits(f);
#endif
    if (f.flags & LIN)
        return 34 + 10 * (f.length + 1u);
    if (f.flags & FD)
        return fd_bits(f);
    // A classic frame where the compiler has no 128-bit type: byte by byte.
    const std::uint8_t dlc = length_code(f);
    const unsigned length = (f.flags & RTR) ? 0 : code_length(dlc, false);
    const Header h = classic_header(f, dlc);
    Bytes b;
    lay_out(b, h, f);
    const auto& share = crc_tables().share;
    const unsigned end = b.data + length;
    unsigned crc = share[end - 1 - b.first][b.at[b.first] & b.mask];
    Stuffer stuffer;
    stuffer.put(b.at[b.first], 8);
    for (unsigned i = b.first + 1; i < end; ++i) {
        crc ^= share[end - 1 - i][b.at[i]];
        stuffer.put(b.at[i], 8);
    }
    stuffer.put(crc >> 7, 8);
    stuffer.put(crc & 0x7F, 7);
    const unsigned stuff = stuffer.count();
    return std::uint64_t{h.count + 8 * length + 15 + stuff + after_crc_bits} | std::uint64_t{stuff} << 32;
}

} // namespace tvr
