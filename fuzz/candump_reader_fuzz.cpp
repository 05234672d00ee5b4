// Arbitrary bytes as a candump log: the reader must never crash, what it loads must be a consistent
// capture, cutting the bytes into two blocks must not change what is read, the kinds of skipped lines
// stay few, and every frame or error frame line it reads must be written back to a line that reads the
// same.
#include "core/formats/candump_lines.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void check(const tvr::Trace& trace)
{
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        tvr::validate(trace.frames[i]); // throws, and so crashes the run, on an invalid frame
        if (trace.frames[i].bus > 2 || (i > 0 && trace.frames[i].time < trace.frames[i - 1].time))
            std::abort();
    }
    for (const tvr::ErrorFrameEvent& e : trace.error_frames)
        tvr::validate(e);
    if (trace.summary.tick_hz == 0 || trace.summary.skipped.size() > 24)
        std::abort();
}

bool same(const tvr::Frame& a, const tvr::Frame& b)
{
    return a.id == b.id && a.flags == b.flags && a.length == b.length && a.tx == b.tx &&
           std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> exact(data, data + size);
    std::string_view text(exact.data(), exact.size());
    const tvr::Trace whole = tvr::read_trace_bytes(tvr::candump_format(), text, 64, true);
    check(whole);

    tvr::TraceCollector collector(64);
    collector.keep_error_frames();
    auto reader = tvr::candump_format().make_reader(collector);
    reader->begin_file();
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    reader->feed(text.substr(0, cut));
    reader->feed(text.substr(cut));
    reader->end_file();
    const tvr::Trace split = collector.finish(reader->summary());
    check(split);
    if (split.frames.size() != whole.frames.size() || split.summary.unreadable != whole.summary.unreadable ||
        split.error_frames != whole.error_frames)
        std::abort();

    tvr::CandumpRecord record, again;
    for (std::string_view rest = text; !rest.empty();) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        const tvr::CandumpLine kind = tvr::parse_candump_line(line, record);
        char out[tvr::candump_max_line];
        if (kind == tvr::CandumpLine::error_frame) {
            tvr::ErrorFrameEvent e;
            e.tx = record.frame.is_tx();
            e.error_class = record.error_class;
            std::memcpy(e.data, record.frame.data, sizeof e.data);
            char* end = tvr::put_candump_error_line(out, record.ns, record.channel, e);
            if (tvr::parse_candump_line(std::string_view(out, static_cast<std::size_t>(end - out)), again) !=
                    tvr::CandumpLine::error_frame ||
                again.error_class != e.error_class || again.frame.is_tx() != e.tx ||
                std::memcmp(again.frame.data, e.data, sizeof e.data) != 0)
                std::abort();
        }
        if (kind != tvr::CandumpLine::frame)
            continue;
        char* end = tvr::put_candump_line(out, record.ns, record.channel, record.frame);
        if (tvr::parse_candump_line(std::string_view(out, static_cast<std::size_t>(end - out)), again) !=
                tvr::CandumpLine::frame ||
            !same(record.frame, again.frame))
            std::abort();
    }
    return 0;
}
