// Arbitrary bytes as an MF4 file: the reader must never crash, hang or allocate without bound, what
// it loads must be a consistent capture, and a file it refuses is refused however it is fed. Inputs
// starting with 'R' are records behind this program's own header, once in a DT block and once
// inflated from a DZ block, so that the fuzzer reaches the record reading, which random bytes
// would rarely get through the block structure to.
#include "core/formats/mf4/mf4_blocks.h"
#include "core/formats/mf4/mf4_header.h"
#include "core/formats/mf4/mf4_zip.h"
#include "core/formats/modules.h"
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The header's HL block names one DL naming the data block that follows it.
std::string with_records(std::string_view records, bool compressed)
{
    using namespace tvr::mf4;
    Header h = build_header({0, 0, "fuzz"});
    std::string file = h.bytes;
    BlockBuilder b(file.size());
    const std::uint64_t dl = b.add("DL", 2, 16);
    put_u(b.data(dl) + 4, 1, 4);
    b.set_link(dl, 1, b.end());
    if (compressed) {
        append_dz(b.bytes(), "DT", records, 0, 1);
    } else {
        const std::uint64_t dt = b.add("DT", 0, records.size());
        std::memcpy(b.data(dt), records.data(), records.size());
    }
    put_u(reinterpret_cast<std::uint8_t*>(file.data()) + h.dl_link, dl, 8);
    return file + b.bytes();
}

void read(std::string_view bytes, std::size_t cut)
{
    bool whole_refused = false, split_refused = false;
    try {
        tvr::fuzz::check_trace(tvr::read_trace_bytes(tvr::mf4_format(), bytes, 64, true));
    } catch (const std::runtime_error&) {
        whole_refused = true;
    }
    try {
        tvr::fuzz::check_trace(tvr::fuzz::read_in_two(tvr::mf4_format(), bytes, cut, true));
    } catch (const std::runtime_error&) {
        split_refused = true;
    }
    if (whole_refused != split_refused)
        std::abort();
    if (!whole_refused)
        tvr::fuzz::read_both_ways(tvr::mf4_format(), bytes, cut, {}, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size ? data[size - 1] % (size + 1) : 0;
    if (size > 0 && data[0] == 'R') {
        for (bool compressed : {false, true}) {
            const std::string file = with_records(input.substr(1), compressed);
            read(file, cut % (file.size() + 1));
        }
        return 0;
    }
    read(input, cut);
    return 0;
}
