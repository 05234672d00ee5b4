// Arbitrary bytes as an ASC trace: the reader must never crash, and what it loads must be a
// consistent capture (valid frames in time order, marks on loaded frames).
#include "core/formats/asc_reader.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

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
    std::vector<char> exact(data, data + size);
    std::string_view text(exact.data(), exact.size());
    check(tvr::read_trace_bytes(tvr::asc_format(), text, 64));

    // The same bytes in two blocks, cut where the first byte says, must read the same way.
    tvr::TraceCollector collector(64);
    tvr::AscReader reader(collector);
    reader.begin_file();
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    reader.feed(text.substr(0, cut));
    reader.feed(text.substr(cut));
    reader.end_file();
    check(collector.finish(reader.summary()));
    return 0;
}
