// The ASC module: its registry entry and its writer (the lines themselves are built in core/asc.h).
#include "core/asc.h"
#include "core/formats/asc_reader.h"
#include "core/formats/modules.h"

#include <array>

namespace tvr {

namespace {

// The buffer goes to the output once it holds more than this many bytes.
constexpr std::size_t block_bytes = 65535;

class AscWriter final : public TraceWriter {
public:
    AscWriter(TraceOutput& output, const WriterSettings& settings) : output_(output), settings_(settings)
    {
        buffer_.reserve(block_bytes + 1024);
    }

    void begin() override
    {
        add(settings_.role == TraceRole::Recording ? asc_recording_header : asc_export_header);
    }

    void frame(const Frame& frame) override
    {
        append_asc(buffer_, frame, settings_.tick_hz); // leaves the buffer as it was when it throws
        ++buffered_frames_;
        spill();
    }

    void marker(const MarkerEvent& event) override { add(asc_marker(event, settings_.tick_hz)); }
    void capture(bool integrity, std::uint32_t dropped) override
    {
        add(asc_capture_line(integrity, dropped));
    }
    void stop(std::string_view reason) override { add(asc_stop_line(reason)); }
    void note(std::string_view text) override { add(asc_note_line(text)); }

    void flush() override
    {
        if (buffer_.empty())
            return;
        output_.write(buffer_);
        written_bytes_ += buffer_.size();
        written_frames_ += buffered_frames_;
        buffer_.clear();
        buffered_frames_ = 0;
    }

    void finish() override { flush(); }

    std::uint64_t size() const override { return written_bytes_ + buffer_.size(); }
    std::uint64_t written_bytes() const override { return written_bytes_; }
    std::uint64_t written_frames() const override { return written_frames_; }

private:
    void add(std::string_view text)
    {
        buffer_.append(text);
        spill();
    }

    void spill()
    {
        if (buffer_.size() > block_bytes)
            flush();
    }

    TraceOutput& output_;
    WriterSettings settings_;
    std::string buffer_; // complete lines not yet handed to the output
    std::uint64_t buffered_frames_ = 0;
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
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
        .carries = CarriesCan | CarriesCanFd | CarriesLin | CarriesMarkers | CarriesCapture | CarriesNotes,
        .binary = false,
        .records = true,
        .make_reader = make_reader,
        .make_writer = make_writer,
        .recording_part = recording_part,
    };
    return format;
}

} // namespace tvr
