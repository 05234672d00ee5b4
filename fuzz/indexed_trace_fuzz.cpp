// Arbitrary bytes as an ASC, candump, TRC or BLF file read through the index, cut into tiny stretches and
// blocks and scanned on two threads: every frame, the marks and the totals must be what one reading
// of the whole file gives, and nothing may crash or hang. The first byte chooses the format and the
// sizes.
#include "core/formats/index/indexed_trace.h"
#include "core/formats/trace.h"
#include "fuzz/reader_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvr;
    if (size == 0)
        return 0;
    const char* names[] = {"ASC", "candump", "TRC", "BLF"};
    const TraceFormat& format = *format_named(names[data[0] % 4]);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tvr_indexed_fuzz_" + std::to_string(getpid()) + std::string(format.extensions[0]));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const Trace whole = read_trace(path);
    {
        IndexedTrace indexed(format, {path},
                             {.block_frames = 1u + data[0] / 3 % 5,
                              .stretch_bytes = 64u << (data[0] / 15 % 4),
                              .threads = 2,
                              .cache_blocks = 2,
                              .head_bytes = 0});
        indexed.wait();
        if (!indexed.progress().error.empty() || indexed.size() != whole.frames.size() ||
            indexed.summary().unreadable != whole.summary.unreadable ||
            indexed.summary().end_cut != whole.summary.end_cut || indexed.tick_hz() != whole.summary.tick_hz)
            std::abort();
        // The index keeps the file's order; a whole reading puts frames out of time order in order.
        std::vector<Frame> frames(static_cast<std::size_t>(indexed.size()));
        if (indexed.read(0, frames) != frames.size())
            std::abort();
        if (!whole.summary.in_time_order)
            std::stable_sort(frames.begin(), frames.end(),
                             [](const Frame& a, const Frame& b) { return a.time < b.time; });
        for (std::size_t i = 0; i < frames.size(); ++i) {
            Frame f = frames[i];
            f.marker_bits = whole.frames[i].marker_bits; // marks are placed differently out of order
            if (!fuzz::same_content(f, whole.frames[i]) || f.time != whole.frames[i].time ||
                (whole.summary.in_time_order && frames[i].marker_bits != whole.frames[i].marker_bits))
                std::abort();
        }
        if (whole.summary.in_time_order && indexed.markers().size() != whole.markers.size())
            std::abort();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
