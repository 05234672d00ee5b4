// Arbitrary bytes as a TRC trace: the reader must never crash, what it loads must be a consistent
// capture, cutting the bytes into two blocks must not change what is read, the kinds of skipped lines
// stay few, and every 2.1 frame line it reads must be written back to a line that reads the same.
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "core/formats/trc_lines.h"
#include "core/formats/trc_write.h"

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
    for (const tvr::MarkerEvent& m : trace.markers)
        if (m.frame >= trace.frames.size() || !(trace.frames[m.frame].marker_bits & (1u << (m.number - 1))))
            std::abort();
    for (const tvr::ErrorFrameEvent& e : trace.error_frames)
        tvr::validate(e);
    if (trace.summary.tick_hz == 0 || trace.summary.skipped.size() > 32)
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
    const tvr::Trace whole = tvr::read_trace_bytes(tvr::trc_format(), text, 64, true);
    check(whole);

    tvr::TraceCollector collector(64);
    collector.keep_error_frames();
    auto reader = tvr::trc_format().make_reader(collector);
    reader->begin_file();
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    reader->feed(text.substr(0, cut));
    reader->feed(text.substr(cut));
    reader->end_file();
    const tvr::Trace split = collector.finish(reader->summary());
    check(split);
    if (split.frames.size() != whole.frames.size() || split.summary.unreadable != whole.summary.unreadable ||
        split.error_frames != whole.error_frames ||
        split.summary.start_unix_ns != whole.summary.start_unix_ns)
        std::abort();

    const tvr::TrcLayout layout = tvr::TrcLayout::of(tvr::TrcVersion::v2_1);
    // The same columns with one more after the data: read by the general path, never the aligned one.
    tvr::TrcLayout general = layout;
    general.columns[general.column_count++] = 'X';
    tvr::TrcRecord record, again, slow;
    for (std::string_view rest = text; !rest.empty();) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        const tvr::TrcLine kind = tvr::parse_trc_line(line, layout, record);
        const tvr::TrcLine slow_kind = tvr::parse_trc_line(line, general, slow);
        if (kind == tvr::TrcLine::frame && (slow_kind != kind || !same(record.frame, slow.frame) ||
                                            record.bus != slow.bus || record.offset_ns != slow.offset_ns))
            std::abort();
        if (kind != tvr::TrcLine::frame || record.bus < 1 || record.bus > 3)
            continue;
        record.frame.bus = static_cast<std::uint8_t>(record.bus - 1);
        char out[tvr::trc_max_line];
        char* end = tvr::put_trc_frame(out, 1, record.offset_ns, record.frame);
        if (tvr::parse_trc_line(std::string_view(out, static_cast<std::size_t>(end - out)), layout, again) !=
                tvr::TrcLine::frame ||
            !same(record.frame, again.frame) || again.bus != record.bus)
            std::abort();
    }
    return 0;
}
