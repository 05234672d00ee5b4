// Arbitrary bytes as an ASC trace: the reader must never crash, and what it loads must be a
// consistent capture (valid frames in time order, marks on loaded frames).
#include "core/formats/modules.h"
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> exact(data, data + size);
    std::string_view text(exact.data(), exact.size());
    tvr::fuzz::check_trace(tvr::read_trace_bytes(tvr::asc_format(), text, 64));

    // The same bytes in two blocks, cut where the first byte says, must read the same way.
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    tvr::fuzz::check_trace(tvr::fuzz::read_in_two(tvr::asc_format(), text, cut));
    return 0;
}
