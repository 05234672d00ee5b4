// Arbitrary bytes as a TRC trace: the reader must never crash, what it loads must be a consistent
// capture, cutting the bytes into two blocks must not change what is read, the kinds of skipped lines
// stay few, and every 2.1 frame line it reads must be written back to a line that reads the same.
#include "core/formats/modules.h"
#include "core/formats/trc/trc_lines.h"
#include "core/formats/trc/trc_write.h"
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

constexpr tvr::fuzz::TraceBounds bounds{.max_bus = tvr::trace_bus_count - 1, .max_skipped_kinds = 32};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> exact(data, data + size);
    std::string_view text(exact.data(), exact.size());
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    const tvr::fuzz::Readings read = tvr::fuzz::read_both_ways(tvr::trc_format(), text, cut, bounds, true);
    if (read.split.summary.start_unix_ns != read.whole.summary.start_unix_ns)
        std::abort();

    const tvr::TrcLayout layout = tvr::TrcLayout::of(tvr::TrcVersion::v2_1);
    // The same columns with one more after the data: read by the general path, never the aligned one.
    tvr::TrcLayout general = layout;
    general.columns[general.column_count++] = 'X';
    tvr::TrcRecord record, again, slow;
    tvr::fuzz::for_each_line(text, [&](std::string_view line) {
        const tvr::TrcLine kind = tvr::parse_trc_line(line, layout, record);
        const tvr::TrcLine slow_kind = tvr::parse_trc_line(line, general, slow);
        if (kind == tvr::TrcLine::frame &&
            (slow_kind != kind || !tvr::fuzz::same_content(record.frame, slow.frame) ||
             record.bus != slow.bus || record.offset_ns != slow.offset_ns))
            std::abort();
        if (kind != tvr::TrcLine::frame || record.bus < 1 || record.bus > tvr::trace_bus_count)
            return;
        record.frame.bus = static_cast<std::uint8_t>(record.bus - 1);
        char out[tvr::trc_max_line];
        char* end = tvr::put_trc_frame(out, 1, record.offset_ns, record.frame);
        if (tvr::parse_trc_line(std::string_view(out, static_cast<std::size_t>(end - out)), layout, again) !=
                tvr::TrcLine::frame ||
            !tvr::fuzz::same_content(record.frame, again.frame) || again.bus != record.bus)
            std::abort();
    });
    return 0;
}
