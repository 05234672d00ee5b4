// Arbitrary bytes as a BLF trace: the reader must never crash, hang or allocate without bound, and
// what it loads must be a consistent capture. Inputs starting with 'Z' are the inner object stream of
// one zlib container behind a valid header, so that the fuzzer reaches the object decoding, which
// random bytes would rarely get through zlib to.
#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/blf_layout.h"
#include "core/formats/modules.h"
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Kinds left out by channel are named for at most sixteen channels each; a few kinds besides.
constexpr tvr::fuzz::TraceBounds bounds{.max_skipped_kinds = 3 * 17 + 16};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] == 'Z') {
        std::string file;
        tvr::append_blf_file_header(file, tvr::BlfFileHeader{});
        tvr::BlfDeflater deflater(1);
        // The stream split in two containers where the second byte says.
        std::string_view inner = std::string_view(bytes).substr(1);
        std::size_t cut = size > 1 ? data[1] % inner.size() : 0;
        deflater.append_container(file, inner.substr(0, cut));
        deflater.append_container(file, inner.substr(cut));
        bytes = std::move(file);
    }
    // The same bytes in two blocks, cut where the last byte says, must read the same way.
    const std::size_t cut = size ? data[size - 1] % (bytes.size() + 1) : 0;
    const tvr::fuzz::Readings read = tvr::fuzz::read_both_ways(tvr::blf_format(), bytes, cut, bounds);
    if (read.split.summary.end_cut != read.whole.summary.end_cut)
        std::abort();
    return 0;
}
