// The ASC module: its registry entry and its writer (its lines are built in asc_lines.h).
#include "core/formats/asc/asc_lines.h"
#include "core/formats/asc/asc_reader.h"
#include "core/formats/modules.h"
#include "core/formats/text/text_writer_buffer.h"

#include <array>
#include <cstring>

namespace tvr {

namespace {

// Longest line built in place: a CAN FD line of 64 bytes has about 330 characters.
constexpr std::size_t asc_max_line = 1024;

class AscWriter final : public TraceWriter {
public:
    AscWriter(TraceOutput& output, const WriterSettings& settings)
        : lines_(output, asc_max_line), settings_(settings)
    {
        line_.reserve(asc_max_line);
    }

    void begin() override
    {
        lines_.append(settings_.role == TraceRole::Recording ? asc_recording_header : asc_export_header);
    }

    void frame(const Frame& frame) override
    {
        // Padding may differ between equal frames: then the line is only built again.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (staged_for_ != &frame || std::memcmp(&staged_frame_, &frame, sizeof frame) != 0) {
            line_.clear();
            append_asc(line_, frame, settings_.tick_hz); // throws before anything is written
        }
        staged_for_ = nullptr;
        lines_.append(line_, true);
    }

    std::uint64_t frame_size(const Frame& frame) override
    {
        // The line is kept for the frame() call that usually follows, so that it is built only once.
        staged_for_ = nullptr;
        line_.clear();
        append_asc(line_, frame, settings_.tick_hz);
        staged_for_ = &frame;
        std::memcpy(&staged_frame_, &frame, sizeof frame);
        return line_.size();
    }

    void marker(const MarkerEvent& event) override { lines_.append(asc_marker(event, settings_.tick_hz)); }
    void error_frame(const ErrorFrameEvent& event) override
    {
        validate(event);
        lines_.append(asc_error_frame_line(event.time, event.bus, settings_.tick_hz));
    }
    void capture(bool integrity, std::uint32_t dropped) override
    {
        lines_.append(asc_capture_line(integrity, dropped));
    }
    void stop(std::string_view reason) override { lines_.append(asc_stop_line(reason)); }
    void note(std::string_view text) override { lines_.append(asc_note_line(text)); }

    void flush() override { lines_.flush(); }
    void finish() override { lines_.flush(); }

    std::uint64_t size() const override { return lines_.size(); }
    std::uint64_t written_bytes() const override { return lines_.written_bytes(); }
    std::uint64_t written_frames() const override { return lines_.written_frames(); }

private:
    LineBuffer lines_;
    WriterSettings settings_;
    std::string line_; // the frame line being built, or the one last measured by frame_size()
    const Frame* staged_for_ = nullptr;
    Frame staged_frame_{};
};

std::unique_ptr<TraceReader> make_reader(TraceSink& sink)
{
    return std::make_unique<AscReader>(sink);
}

std::unique_ptr<TraceWriter> make_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<AscWriter>(output, settings);
}

bool recording_part(std::string_view head)
{
    return head.substr(0, asc_recording_header.size()) == asc_recording_header;
}

constexpr std::array<std::string_view, 1> extensions = {".asc"};

} // namespace

const TraceFormat& asc_format()
{
    static const TraceFormat format{
        .name = "ASC",
        .extensions = extensions,
        .filter = "ASC trace (*.asc)",
        .carries = CarriesCan | CarriesCanFd | CarriesLin | CarriesMarkers | CarriesCapture | CarriesNotes |
                   CarriesErrorFrames,
        .binary = false,
        .records = true,
        .make_reader = make_reader,
        .make_writer = make_writer,
        .recording_part = recording_part,
        .error_frame_kept = asc_error_kept,
        .record_end = line_record_end,
    };
    return format;
}

} // namespace tvr
