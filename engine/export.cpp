// Export of the retained frames that pass the filter, with the user's markers, in the format of the
// chosen file's extension.
#include "core/formats/modules.h"
#include "core/formats/registry.h"
#include "core/text.h"
#include "engine/trace_files.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

std::string export_extension_text(bool lin)
{
    // "Give the file the extension of a format that carries CAN: .asc (ASC), .blf (BLF), ..."
    std::string text =
        std::string("Give the file the extension of a format that carries ") + (lin ? "LIN" : "CAN") + ": ";
    bool first = true;
    for (const TraceFormat* f : trace_formats()) {
        if (!f->make_writer || !f->can_carry(lin ? CarriesLin : CarriesCan))
            continue;
        text += (first ? "" : ", ") + std::string(f->extensions.front()) + " (" + std::string(f->name) + ")";
        first = false;
    }
    return text;
}

namespace {

// The writable format of the path's extension that carries the protocol in use.
const TraceFormat& export_format(const std::filesystem::path& path, bool lin)
{
    const TraceFormat* format = format_for_path(path);
    if (!format || !format->make_writer || !format->can_carry(lin ? CarriesLin : CarriesCan))
        throw std::runtime_error(export_extension_text(lin));
    return *format;
}

} // namespace

TraceFiles::TraceFiles(FrameStore& store, FrameList& list, Capture& capture, const Choices& choices,
                       StatusView& status_view, StatusLine& status, const Seams& seams)
    : store_(store), list_(list), capture_(capture), choices_(choices), status_view_(status_view),
      status_(status), seams_(seams)
{
}

void TraceFiles::write(const std::filesystem::path& path, const TraceFormat& format,
                       const std::vector<std::uint32_t>& chosen)
{
    const FrameStore& records = store_;
    // Nothing is created for a capture the format would refuse part of.
    for (std::uint32_t index : chosen)
        validate(records[index]);

    const std::string reason = capture_.capture_error();
    const unsigned tick_hz = capture_.tick_hz();
    const std::unique_ptr<TraceOutput> file = seams_.output_files(path);
    const std::unique_ptr<TraceWriter> writer = format.make_writer(
        *file, {tick_hz, TraceRole::Export, capture_.start_unix_ns(), capture_.directions()});
    writer->begin();
    writer->capture(capture_.integrity(), capture_.dropped());
    writer->stop(reason);

    std::vector<MarkerEvent> markers = store_.markers();
    std::stable_sort(markers.begin(), markers.end(),
                     [](const MarkerEvent& a, const MarkerEvent& b) { return a.time < b.time; });
    auto next_marker = markers.begin();
    for (std::uint32_t index : chosen) {
        const Frame& frame = records[index];
        for (; next_marker != markers.end() && next_marker->time <= frame.time; ++next_marker)
            writer->marker(*next_marker);
        writer->frame(frame);
    }
    for (; next_marker != markers.end(); ++next_marker)
        writer->marker(*next_marker);
    writer->finish();
    file->flush();
    // The target is replaced only now; a failure leaves it as it was.
    file->close();
}

void TraceFiles::export_to(const std::filesystem::path& path)
{
    if (capture_.active())
        throw std::runtime_error("Stop capture before exporting retained data");
    const FrameStore& records = store_;
    const std::vector<std::uint32_t> chosen = display_indices(records, store_.stats(), list_.filter(), true);
    const TraceFormat& format = export_format(path, choices_.lin_baud() != 0);
    write(path, format, chosen);

    // Every retained frame is on disk with its marks: the capture is saved (LIN CSV carries the marks
    // as the marker bits of each row; a format with no place for marks saves a capture without any).
    const bool marks_kept = format.can_carry(CarriesMarkers);
    if (chosen.size() == records.size() &&
        (marks_kept || &format == &lin_csv_format() || store_.markers().empty()))
        capture_.saved();
    if (marks_kept)
        status_.show("Exported " + counted(chosen.size(), "frame", "frames") + " and " +
                     counted(store_.markers().size(), "marker event", "marker events") + " to " +
                     std::string(format.name) + ".");
    else
        status_.show("Exported " + counted(chosen.size(), "frame", "frames") + ".");
}

void TraceFiles::save_whole(const std::filesystem::path& path)
{
    // Every retained frame whatever the filter, with the marks and facts: ASC carries all of them.
    std::vector<std::uint32_t> all(store_.size());
    for (std::uint32_t i = 0; i < all.size(); ++i)
        all[i] = i;
    write(path, default_format(), all);
    capture_.saved();
}

} // namespace tvr
