// Opening a recorded or exported trace of any readable format: its frames, marks and capture facts
// become the retained capture, as if it had just been captured and stopped.
#include "core/formats/trace.h"
#include "engine/trace_files.h"

#include <stdexcept>
#include <utility>

namespace tvr {

namespace {

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string opened_text(const Trace& trace, const std::filesystem::path& chosen, bool lin_chosen)
{
    std::string text = "Opened " + std::to_string(trace.frames.size()) + " frames and " +
                       std::to_string(trace.markers.size()) + " marker events from ";
    if (trace.files.size() > 1)
        text += std::to_string(trace.files.size()) + " recording parts, " +
                utf8(trace.files.front().filename()) + " to " + utf8(trace.files.back().filename()) + ".";
    else
        text += utf8(chosen.filename()) + ".";
    if (trace.summary.limit_reached)
        text += " Only the first " + std::to_string(trace.frames.size()) +
                " frames were loaded; the rest does not fit the memory limit.";
    // What the file holds that the window cannot, by kind ("2 error frames, 4 frames on channel 5").
    std::string left_out;
    for (const SkippedKind& kind : trace.summary.skipped)
        left_out += (left_out.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.reason;
    if (!left_out.empty())
        text += " Left out " + left_out + ", which the window cannot show.";
    const std::uint64_t unreadable = trace.summary.unreadable;
    const TraceFormat* format = format_for_path(chosen);
    const bool binary = format && format->binary;
    if (unreadable > 0)
        text += " Skipped " + std::to_string(unreadable) + " " +
                (binary ? (unreadable == 1 ? "object" : "objects") : (unreadable == 1 ? "line" : "lines")) +
                " that could not be read.";
    if (trace.summary.end_cut)
        text += " The end of the file was cut off.";
    std::size_t lin = 0;
    for (const Frame& frame : trace.frames)
        lin += frame.is_lin() ? 1 : 0;
    if (!lin_chosen && lin > 0 && lin == trace.frames.size())
        text += " Choose LIN to show its frames.";
    else if (lin_chosen && lin == 0 && !trace.frames.empty())
        text += " Choose CAN / CAN FD to show its frames.";
    return text;
}

} // namespace

void TraceFiles::open_trace(const std::filesystem::path& path)
{
    // Read everything first: a file that cannot be read leaves the current capture as it was.
    Trace trace = read_trace(path, memory_frame_limit);
    std::string opened = opened_text(trace, path, choices_.lin_baud() != 0);

    capture_.reset();
    store_.append(trace.frames);
    store_.set_markers(std::move(trace.markers));
    capture_.load_finished({trace.summary.tick_hz, trace.integrity, trace.dropped, trace.stop_reason});
    status_.assign(std::move(opened));
    list_.refresh(true);
    status_view_.controls();
    status_view_.repaint();
}

} // namespace tvr
