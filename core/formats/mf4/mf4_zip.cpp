#include "core/formats/mf4/mf4_zip.h"

#include "core/formats/mf4/mf4_blocks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace tvr::mf4 {

namespace {

// Rows of `columns` bytes stored column by column; a tail shorter than a row stays as it was.
void transpose(const char* in, char* out, std::size_t length, std::size_t columns, bool back)
{
    const std::size_t rows = length / columns;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            if (back)
                out[r * columns + c] = in[c * rows + r];
            else
                out[c * rows + r] = in[r * columns + c];
        }
    for (std::size_t i = rows * columns; i < length; ++i)
        out[i] = in[i];
}

} // namespace

DzFields parse_dz(const std::uint8_t* p)
{
    DzFields f;
    f.original[0] = static_cast<char>(p[0]);
    f.original[1] = static_cast<char>(p[1]);
    f.zip_type = p[2];
    f.parameter = get32(p + 4);
    f.original_length = get64(p + 8);
    f.data_length = get64(p + 16);
    return f;
}

bool inflate_dz(const DzFields& fields, std::string_view compressed, std::string& out)
{
    // Deflate shrinks at most about 1032 to 1: a larger original length is a damaged field.
    if (fields.original_length > max_dz_length || fields.zip_type > zip_transpose_deflate ||
        fields.original_length > compressed.size() * 1100 + 64)
        return false;
    // A zlib stream: a two-byte header (deflate, no dictionary), raw deflate data and an Adler-32
    // trailer. The data is inflated raw; the trailer is not checked, since the block's length
    // already says where it ends and the check would cost a tenth of the reading.
    const auto* head = reinterpret_cast<const std::uint8_t*>(compressed.data());
    if (compressed.size() < 2 || (head[0] & 0x0F) != 8 || (head[0] >> 4) > 7 ||
        (head[0] * 256u + head[1]) % 31 != 0 || (head[1] & 0x20))
        return false;
    compressed.remove_prefix(2);
    std::string plain(static_cast<std::size_t>(fields.original_length), '\0');
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.next_out = reinterpret_cast<Bytef*>(plain.data());
    std::size_t in_left = compressed.size();
    std::size_t out_left = plain.size();
    int rc = Z_OK;
    // zlib counts in 32 bits: big blocks go through in steps.
    while (rc == Z_OK) {
        const uInt in_step = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
        const uInt out_step = static_cast<uInt>(std::min<std::size_t>(out_left, 1u << 30));
        z.avail_in = in_step;
        z.avail_out = out_step;
        rc = inflate(&z, Z_NO_FLUSH);
        in_left -= in_step - z.avail_in;
        out_left -= out_step - z.avail_out;
        if (rc == Z_OK && in_step == z.avail_in && out_step == z.avail_out)
            break; // no progress: the input ended early or the output is full
    }
    const bool ok = rc == Z_STREAM_END && out_left == 0;
    inflateEnd(&z);
    if (!ok)
        return false;
    if (fields.zip_type == zip_transpose_deflate && fields.parameter > 1) {
        out.resize(plain.size());
        transpose(plain.data(), out.data(), plain.size(), fields.parameter, true);
    } else {
        out = std::move(plain);
    }
    return true;
}

void append_dz(std::string& out, const char original[2], std::string_view data, std::uint32_t columns,
               int level)
{
    std::string transposed;
    if (columns > 1) {
        transposed.resize(data.size());
        transpose(data.data(), transposed.data(), data.size(), columns, false);
        data = transposed;
    }
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    const std::size_t at = out.size();
    const std::size_t fields_at = at + header_size;
    out.resize(fields_at + dz_fields_size + bound);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    if (compress2(p + fields_at + dz_fields_size, &bound, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("Cannot compress MF4 data block");
    const std::size_t length = header_size + dz_fields_size + bound;
    out.resize(at + (length + 7) / 8 * 8);
    p = reinterpret_cast<std::uint8_t*>(out.data());
    std::memcpy(p + at, "##DZ\0\0\0\0", 8);
    put_u(p + at + 8, length, 8);
    put_u(p + at + 16, 0, 8);
    p[fields_at] = static_cast<std::uint8_t>(original[0]);
    p[fields_at + 1] = static_cast<std::uint8_t>(original[1]);
    p[fields_at + 2] = columns > 1 ? zip_transpose_deflate : zip_deflate;
    p[fields_at + 3] = 0;
    put_u(p + fields_at + 4, columns > 1 ? columns : 0, 4);
    put_u(p + fields_at + 8, data.size(), 8);
    put_u(p + fields_at + 16, bound, 8);
    std::memset(p + at + length, 0, out.size() - (at + length));
}

} // namespace tvr::mf4
