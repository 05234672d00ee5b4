// Arbitrary bytes as a candump log: the reader must never crash, what it loads must be a consistent
// capture, cutting the bytes into two blocks must not change what is read, the kinds of skipped lines
// stay few, and every frame or error frame line it reads must be written back to a line that reads the
// same.
#include "core/formats/candump/candump_lines.h"
#include "core/formats/modules.h"
#include "fuzz/reader_checks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr tvr::fuzz::TraceBounds bounds{.max_bus = tvr::trace_bus_count - 1, .max_skipped_kinds = 24};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> exact(data, data + size);
    std::string_view text(exact.data(), exact.size());
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    tvr::fuzz::read_both_ways(tvr::candump_format(), text, cut, bounds, true);

    tvr::CandumpRecord record, again;
    tvr::fuzz::for_each_line(text, [&](std::string_view line) {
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
            return;
        char* end = tvr::put_candump_line(out, record.ns, record.channel, record.frame);
        if (tvr::parse_candump_line(std::string_view(out, static_cast<std::size_t>(end - out)), again) !=
                tvr::CandumpLine::frame ||
            !tvr::fuzz::same_content(record.frame, again.frame))
            std::abort();
    });
    return 0;
}
