// Opening a recorded or exported trace of any readable format: its frames, marks and capture facts
// become the retained capture, as if it had just been captured and stopped.
#include "core/formats/trace.h"
#include "core/text.h"
#include "engine/trace_files.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tvr {

namespace {

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What a reader finds, with the frames going straight into the blocks the retained store takes over:
// no second list of frames and no copy.
class StoreSink final : public TraceSink {
public:
    explicit StoreSink(std::size_t frame_limit) : frame_limit_(frame_limit) {}

    bool frame(const Frame& frame) override
    {
        if (frames.size() >= frame_limit_)
            return false;
        frames.push_back(frame);
        return true;
    }
    void marker(const MarkerEvent& event) override { markers.push_back(event); }
    void capture(bool integrity_read, std::uint32_t dropped_read) override
    {
        integrity = integrity_read;
        dropped = dropped_read;
    }
    void stop(std::string_view reason) override { stop_reason = std::string(reason); }
    void attachment(std::string_view name, std::string_view contents) override
    {
        if (!attached)
            attached = AttachedDatabase{std::string(name), std::string(contents)};
    }

    ChunkedList<Frame> frames;
    std::optional<AttachedDatabase> attached; // the first the trace carries
    std::vector<MarkerEvent> markers;
    bool integrity = false;
    std::uint32_t dropped = 0;
    std::string stop_reason;

private:
    std::size_t frame_limit_;
};

// One reading of a trace: the files read and what they held.
struct Loaded {
    explicit Loaded(std::size_t frame_limit) : sink(frame_limit) {}

    StoreSink sink;
    ReadSummary summary;
    std::vector<std::filesystem::path> files;
    std::vector<std::uint32_t> missing_parts; // of the recording, whichever parts were read
    bool from_chosen = false;                 // a recording too long for memory, read from the chosen part on

    std::size_t size() const { return sink.frames.size(); }
};

// Reads `files` in order until the frame limit; times are converted to ticks and marks placed.
std::unique_ptr<Loaded> read_files(const TraceFormat& format, std::span<const std::filesystem::path> files,
                                   std::size_t frame_limit)
{
    auto loaded = std::make_unique<Loaded>(frame_limit);
    const std::unique_ptr<TraceReader> reader = format.make_reader(loaded->sink);
    for (const auto& path : files) {
        if (reader->summary().limit_reached)
            break;
        loaded->files.push_back(path);
        if (!feed_file(*reader, path))
            break;
    }
    loaded->summary = reader->summary();
    loaded->summary.unreadable += place_markers(loaded->sink.frames, loaded->sink.markers,
                                                loaded->summary.tick_hz, loaded->summary.in_time_order);
    return loaded;
}

// The chosen file, or the parts of its recording. A recording longer than the frame limit is read
// from the chosen part on, so that the part the user asked for is the one shown.
std::unique_ptr<Loaded> read_chosen(const std::filesystem::path& chosen, std::size_t frame_limit)
{
    const TraceFormat* format = format_for_path(chosen);
    if (!format || !format->make_reader)
        throw std::runtime_error(unknown_format_text(utf8(chosen.filename()), false));
    const std::vector<std::filesystem::path> files = trace_files(chosen);
    std::unique_ptr<Loaded> loaded = read_files(*format, files, frame_limit);
    loaded->missing_parts = missing_parts(files);
    const auto at = std::find_if(files.begin(), files.end(), [&chosen](const std::filesystem::path& file) {
        return file.filename() == chosen.filename();
    });
    if (!loaded->summary.limit_reached || at == files.begin() || at == files.end())
        return loaded;
    loaded.reset(); // the first reading's frames go before the second one's come
    loaded = read_files(*format, std::span(files).subspan(static_cast<std::size_t>(at - files.begin())),
                        frame_limit);
    loaded->missing_parts = missing_parts(files);
    loaded->from_chosen = true;
    return loaded;
}

std::string opened_text(const Loaded& trace, const std::filesystem::path& chosen, bool lin_chosen)
{
    std::string text = "Opened " + counted(trace.size(), "frame", "frames") + " and " +
                       counted(trace.sink.markers.size(), "marker event", "marker events") + " from ";
    if (trace.files.size() > 1)
        text += std::to_string(trace.files.size()) + " recording parts, " +
                utf8(trace.files.front().filename()) + " to " + utf8(trace.files.back().filename()) + ".";
    else
        text += utf8(chosen.filename()) + ".";
    if (!trace.missing_parts.empty()) {
        // A part deleted or never written: the recording has a gap there.
        const std::size_t shown = std::min<std::size_t>(trace.missing_parts.size(), 5);
        text += trace.missing_parts.size() == 1 ? " Part " : " Parts ";
        for (std::size_t i = 0; i < shown; ++i)
            text += (i == 0 ? "" : ", ") + std::to_string(trace.missing_parts[i]);
        if (trace.missing_parts.size() > shown)
            text += " and more";
        text += trace.missing_parts.size() == 1 ? " of the recording is missing."
                                                : " of the recording are missing.";
    }
    if (trace.from_chosen)
        text += " The whole recording does not fit the memory limit: it was loaded from the chosen part "
                "on, up to " +
                std::to_string(trace.size()) + " frames.";
    else if (trace.summary.limit_reached)
        text += " Only the first " + std::to_string(trace.size()) +
                " frames were loaded; the rest does not fit the memory limit.";
    // What the file holds that the window cannot, by kind ("2 error frames, 4 frames on channel 5").
    std::string left_out;
    for (const SkippedKind& kind : trace.summary.skipped)
        left_out += (left_out.empty() ? "" : ", ") + counted_kind(kind.count, kind.reason);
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
    for (const Frame& frame : trace.sink.frames)
        lin += frame.is_lin() ? 1 : 0;
    if (!lin_chosen && lin > 0 && lin == trace.size())
        text += " Choose LIN to show its frames.";
    else if (lin_chosen && lin == 0 && trace.size() > 0)
        text += " Choose CAN / CAN FD to show its frames.";
    return text;
}

} // namespace

bool TraceFiles::open_trace(const std::filesystem::path& path, const std::function<bool()>& replace)
{
    // Read everything first: a file that cannot be read, or holds no trace, leaves the current capture
    // as it was, and only then may it be replaced.
    const std::unique_ptr<Loaded> trace = read_chosen(path, frame_limit_);
    if (trace_evidence(trace->summary) == 0)
        throw std::runtime_error(utf8(path.filename()) +
                                 " is not a trace this program reads (nothing in it reads as " +
                                 std::string(format_for_path(path)->name) + ")");
    if (replace && !replace())
        return false;
    std::string opened = opened_text(*trace, path, choices_.lin_baud() != 0);

    capture_.reset();
    attached_ = std::move(trace->sink.attached);
    store_.adopt(std::move(trace->sink.frames), std::move(trace->sink.markers));
    capture_.load_finished({trace->summary.tick_hz, trace->sink.integrity, trace->sink.dropped,
                            trace->sink.stop_reason, trace->summary.start_unix_ns,
                            !trace->summary.directions_unknown});
    status_.assign(std::move(opened));
    list_.refresh(true);
    status_view_.controls();
    status_view_.repaint();
    return true;
}

} // namespace tvr
