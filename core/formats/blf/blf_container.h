// BLF log containers: packing whole objects into a zlib-compressed container and unpacking them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// zlib's default level (6), which the writer uses unless told otherwise.
inline constexpr int blf_default_level = 6;

// Compresses containers; one zlib stream reused for each. RAII over zlib's state.
class BlfDeflater {
public:
    // Level 0 stores the data uncompressed (method 0); 1..9 are zlib's levels. Throws on other levels.
    explicit BlfDeflater(int level = blf_default_level);
    ~BlfDeflater();
    BlfDeflater(const BlfDeflater&) = delete;
    BlfDeflater& operator=(const BlfDeflater&) = delete;

    // Appends one container object holding `payload` (the inner objects) and its padding to `out`.
    // Returns the container's size on disk, padding included.
    std::size_t append_container(std::string& out, std::string_view payload);

private:
    struct State;
    std::unique_ptr<State> state_;
    int level_;
};

// Decompresses containers; one zlib stream reused for each.
class BlfInflater {
public:
    BlfInflater();
    ~BlfInflater();
    BlfInflater(const BlfInflater&) = delete;
    BlfInflater& operator=(const BlfInflater&) = delete;

    // Inflates one zlib stream of `size` bytes into `out` (at most `most` bytes). `whole` says whether
    // the stream ended properly with its checksum right; a broken, cut or damaged stream gives what
    // came before the fault.
    void inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::size_t most,
                 bool& whole);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tvr
