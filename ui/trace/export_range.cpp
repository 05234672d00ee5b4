/*
 * Adds a menu command that writes a time range, or the frames passing the filter, to a file whose
 * name picks the format. export_range() reads either the opened long trace or the engine's
 * retained frames, both as a FrameSource, and turns the dialog's answer into positions for
 * export_source(). Retained frames are written before the command returns; a long trace is written
 * as a background job, which shows its status text at the end. Problems found on the way are
 * thrown, and the menu action runs the command inside guarded().
 */
#include "ui/trace/export_range.h"

#include "core/filtered_frames.h"
#include "core/find.h"
#include "core/formats/index/source_export.h"
#include "core/formats/trace.h"
#include "engine/capture_state.h"
#include "engine/frame_list.h"
#include "engine/frame_view.h"
#include "engine/store_frames.h"
#include "ui/common/dialogs.h"
#include "ui/list/columns.h"
#include "ui/shell/window_host.h"
#include "ui/trace/background_job.h"
#include "ui/trace/trace_feature.h"

#include <QAction>
#include <memory>
#include <stdexcept>

namespace tvr {

namespace {

QString seconds_text(std::uint64_t ticks, std::uint32_t hz)
{
    return QString::fromStdString(seconds(ticks, hz));
}

// The first position at or after `ticks`, and the end of the frames at or before `last` (both
// included), of a source in time order.
std::pair<std::uint64_t, std::uint64_t> positions(const FrameSource& source, std::uint64_t first,
                                                  std::uint64_t last)
{
    if (last < first)
        throw std::runtime_error("Export range: the range ends before it starts");
    // Adding 1 makes the inclusive end an exclusive position. With frames at ticks 10, 20, 20 and
    // 30, a range from 10 to 20 gives positions 0 and 3, so both frames at 20 are written. A range
    // between two frames gives equal positions and holds no frame.
    return {source.position_at_time(first), source.position_at_time(last + 1)};
}

QString done_text(const SourceExport& done, const std::filesystem::path& path)
{
    QString text = QStringLiteral("Exported %1 frames and %2 marks to %3.")
                       .arg(done.frames)
                       .arg(done.markers)
                       .arg(QString::fromStdU16String(path.filename().u16string()));
    if (done.left_out)
        text += QStringLiteral(" Left out %1 frames the format cannot carry.").arg(done.left_out);
    return text;
}

} // namespace

ExportRangeFeature::ExportRangeFeature(WindowHost& host) : host_(host)
{
    QAction* a = host.add_action(MenuId::file, "export_range", QStringLiteral("Export &range..."));
    connect(a, &QAction::triggered, this, [this] { host_.guarded([this] { export_range(); }); });
}

void ExportRangeFeature::export_range()
{
    if (host_.capture_state().active())
        throw std::runtime_error("Stop capture before exporting a range");
    TraceFeature* trace = host_.feature<TraceFeature>();
    // From here on a null trace means that the retained frames are exported.
    if (trace && !trace->active())
        trace = nullptr;
    const FrameView& engine = host_.frames();
    const CaptureState& capture = host_.capture_state();
    // The whole trace through the seam: the opened long trace, or the retained frames.
    StoreFrames retained(engine.store(), engine.tick_hz());
    const FrameSource& whole = trace ? static_cast<const FrameSource&>(*trace->trace()) : retained;
    // Must come before the first and last frame are read below, since size() - 1 would wrap around
    // on an empty source.
    if (whole.size() == 0)
        throw std::runtime_error("Nothing to export: the list holds no frames");
    const std::uint32_t hz = whole.tick_hz();
    const Filter& filter = engine.list().filter();
    // The filter is captured as a copy, because the job may still use this test on its own thread
    // after the filter in the list has changed.
    const KeyTest keys = [filter](MessageKey key) { return filter.matches(key_frame(key)); };
    ExportRangeOffer offer;
    offer.from = seconds_text(whole.at(0).time, hz);
    offer.to = seconds_text(whole.at(whole.size() - 1).time, hz);
    offer.filter_applied = !filter.include.empty() || !filter.exclude.empty() || filter.bus >= 0;
    if (offer.filter_applied)
        offer.filtered =
            trace && trace->filtered() ? trace->filtered()->size() : engine.list().visible().size();
    const std::optional<ExportRange> range = host_.dialogs().choose_export_range(&host_.widget(), offer);
    if (!range)
        return;
    // For a filtered export the typed times are not parsed at all: the start stays 0 and the end
    // is set later from the size of the filtered view.
    std::uint64_t first = 0, last = 0;
    if (!range->filtered)
        std::tie(first, last) = positions(whole, parse_time(range->from.toStdString(), hz),
                                          parse_time(range->to.toStdString(), hz));
    const bool lin = engine.list().filter().lin > 0;
    const std::filesystem::path path =
        host_.dialogs().choose_file(&host_.widget(), lin ? FileChoice::export_lin : FileChoice::export_can);
    // An empty path means that no file was chosen, which is no error.
    if (path.empty())
        return;
    // A format can be known by its ending and still have no writer, so both are checked before any
    // work starts.
    const TraceFormat* format = format_for_path(path);
    if (!format || !format->make_writer)
        throw std::runtime_error("Choose a file name ending in a format to write: " +
                                 path.filename().string());
    // Both values are read here and handed to the job as copies, so it need not ask the window or
    // the capture from its thread.
    const std::int64_t unix_start = trace ? trace->trace()->summary().start_unix_ns : capture.start_unix_ns();
    const bool directions = trace ? !trace->trace()->summary().directions_unknown : capture.directions();

    if (!trace) {
        // At most the memory's limit of frames: written at once, before the capture can change them.
        std::unique_ptr<FilteredFrames> view;
        const FrameSource* source = &retained;
        if (range->filtered) {
            view = std::make_unique<FilteredFrames>(retained, keys, nullptr, retained.size());
            source = view.get();
            last = view->size();
        }
        const SourceExport done =
            export_source(*source, first, last, *format, path, unix_start, nullptr, directions);
        host_.show_status(done_text(done, path));
        return;
    }
    BackgroundJob& job = trace->job();
    // The job keeps plain pointers to the trace and its filtered view, so both must stay in place
    // until it ends.
    const FrameSource* source = trace->trace();
    const bool filtered = range->filtered;
    // The filtered view of the list is used when it is built for the filter applied now.
    const FilteredFrames* shown_view = trace->filtered_current() ? trace->filtered() : nullptr;
    trace->run(QStringLiteral("Exporting"), 0,
               [this, source, filtered, shown_view, keys, first, last, format, path, unix_start, directions,
                &job]() -> std::function<void()> {
                   // Owns a view built just for this export; it lives until the work returns,
                   // after the last frame is written.
                   std::unique_ptr<FilteredFrames> own;
                   const FrameSource* from = source;
                   std::uint64_t begin = first, end = last;
                   if (filtered) {
                       // Filtering a long trace takes a pass over it, so it happens on the job
                       // thread and with the cancel flag.
                       if (!shown_view)
                           own = std::make_unique<FilteredFrames>(*source, keys, nullptr, source->size(),
                                                                  job.cancel_flag());
                       from = shown_view ? static_cast<const FrameSource*>(shown_view) : own.get();
                       begin = 0;
                       end = from->size();
                   }
                   const SourceExport done = export_source(*from, begin, end, *format, path, unix_start,
                                                           job.cancel_flag(), directions);
                   // Runs on the window's thread, where the status may be shown. It holds copies,
                   // since the work's own variables are gone by then.
                   return [this, done, path] { host_.show_status(done_text(done, path)); };
               });
}

} // namespace tvr
