// Arbitrary bytes as a BLF trace: the reader must never crash, hang or allocate without bound, and
// what it loads must be a consistent capture. Inputs starting with 'Z' are the inner object stream of
// one zlib container behind a valid header, so that the fuzzer reaches the object decoding, which
// random bytes would rarely get through zlib to.
#include "core/formats/blf_container.h"
#include "core/formats/blf_layout.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const tvr::Trace& trace)
{
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        tvr::validate(trace.frames[i]); // throws, and so crashes the run, on an invalid frame
        if (i > 0 && trace.frames[i].time < trace.frames[i - 1].time)
            std::abort();
    }
    for (const tvr::MarkerEvent& m : trace.markers) {
        if (m.frame >= trace.frames.size() || m.number < 1 || m.number > 3)
            std::abort();
        if (!(trace.frames[m.frame].marker_bits & (1u << (m.number - 1))))
            std::abort();
    }
    if (trace.summary.tick_hz == 0)
        std::abort();
}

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
    const tvr::TraceFormat& blf = tvr::blf_format();
    tvr::Trace whole = tvr::read_trace_bytes(blf, bytes, 64);
    check(whole);

    // The same bytes in two blocks, cut where the last byte says, must read the same way.
    tvr::TraceCollector collector(64);
    auto reader = blf.make_reader(collector);
    reader->begin_file();
    std::size_t cut = size ? data[size - 1] % (bytes.size() + 1) : 0;
    reader->feed(std::string_view(bytes).substr(0, cut));
    reader->feed(std::string_view(bytes).substr(cut));
    reader->end_file();
    tvr::Trace split = collector.finish(reader->summary());
    check(split);
    if (split.frames.size() != whole.frames.size() || split.summary.unreadable != whole.summary.unreadable ||
        split.summary.end_cut != whole.summary.end_cut)
        std::abort();
    return 0;
}
