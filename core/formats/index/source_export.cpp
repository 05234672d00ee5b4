#include "core/formats/index/source_export.h"

#include "core/formats/file_output.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

SourceExport export_source(const FrameSource& source, std::uint64_t first, std::uint64_t last,
                           const TraceFormat& format, const std::filesystem::path& path,
                           std::int64_t start_unix_ns, const std::atomic<bool>* cancel, bool directions)
{
    if (!format.make_writer)
        throw std::runtime_error("Cannot write " + std::string(format.name) + " files");
    last = std::min(last, source.size());
    std::vector<MarkerEvent> marks = source.markers();
    std::sort(marks.begin(), marks.end(),
              [](const MarkerEvent& a, const MarkerEvent& b) { return a.frame < b.frame; });
    auto mark = std::lower_bound(marks.begin(), marks.end(), first,
                                 [](const MarkerEvent& m, std::uint64_t p) { return m.frame < p; });
    std::unique_ptr<TraceOutput> output = replace_file(path);
    WriterSettings settings;
    settings.tick_hz = source.tick_hz();
    settings.start_unix_ns = start_unix_ns;
    settings.directions = directions;
    const std::unique_ptr<TraceWriter> writer = format.make_writer(*output, settings);
    writer->begin();
    SourceExport done;
    if (first < last)
        source.scan(
            first, last, true, nullptr,
            [&](std::uint64_t position, const Frame& frame) {
                for (; mark != marks.end() && mark->frame == position; ++mark)
                    if (format.can_carry(CarriesMarkers)) {
                        writer->marker(*mark);
                        ++done.markers;
                    }
                const std::uint32_t kind = frame.is_lin()       ? CarriesLin
                                           : (frame.flags & FD) ? CarriesCanFd
                                                                : CarriesCan;
                if (!format.can_carry(kind)) {
                    ++done.left_out;
                    return true;
                }
                writer->frame(frame);
                ++done.frames;
                return true;
            },
            cancel);
    if (cancel && cancel->load())
        throw std::runtime_error("Export cancelled"); // the output goes without replacing anything
    writer->finish();
    output->close();
    return done;
}

} // namespace tvr
