// The compressed data blocks of MF4 (DZ): deflate, optionally after transposing fixed-size records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr::mf4 {

inline constexpr std::size_t dz_fields_size = 24; // original type, zip type, parameter, two lengths
inline constexpr std::uint8_t zip_deflate = 0;
inline constexpr std::uint8_t zip_transpose_deflate = 1;

// Largest original data length of a DZ block read: more is refused as damaged.
inline constexpr std::uint64_t max_dz_length = 256ull << 20;

struct DzFields {
    char original[2] = {}; // "DT", "SD", ...
    std::uint8_t zip_type = 0;
    std::uint32_t parameter = 0; // columns (record size) of the transposition
    std::uint64_t original_length = 0;
    std::uint64_t data_length = 0;
};

// The DZ fields at the start of the block's data (dz_fields_size bytes).
DzFields parse_dz(const std::uint8_t* p);

// Inflates `compressed` into `out` (resized to the original length) and undoes the transposition.
// False when the stream is damaged or gives another length than the fields say.
bool inflate_dz(const DzFields& fields, std::string_view compressed, std::string& out);

// Appends a whole DZ block (header, fields and the compressed data of `data`) to `out`, 8-byte aligned
// on the assumption that `out` starts at an aligned address. Transposes when `columns` is above 1.
void append_dz(std::string& out, const char original[2], std::string_view data, std::uint32_t columns,
               int level);

} // namespace tvr::mf4
