// The LIN CSV module: one row per LIN frame after a header row; export only, nothing else is carried
// (a frame's marks are in its marker_bits column).
#include "core/formats/lin_csv/lin_csv_lines.h"
#include "core/formats/modules.h"
#include "core/formats/text/text_writer_buffer.h"

#include <array>
#include <stdexcept>

namespace tvr {

namespace {

class LinCsvWriter final : public TraceWriter {
public:
    LinCsvWriter(TraceOutput& output, const WriterSettings& settings)
        : lines_(output, 1024), settings_(settings)
    {
    }

    void begin() override { lines_.append(lin_csv_header); }

    void frame(const Frame& frame) override { lines_.append(row(frame), true); }

    std::uint64_t frame_size(const Frame& frame) override { return row(frame).size(); }

    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
    void note(std::string_view) override {}

    void flush() override { lines_.flush(); }
    void finish() override { lines_.flush(); }

    std::uint64_t size() const override { return lines_.size(); }
    std::uint64_t written_bytes() const override { return lines_.written_bytes(); }
    std::uint64_t written_frames() const override { return lines_.written_frames(); }

private:
    std::string row(const Frame& frame) const
    {
        std::string text = lin_csv(frame, settings_.tick_hz); // validates first
        if (!frame.is_lin())
            throw std::runtime_error("LIN CSV holds LIN frames only");
        return text;
    }

    LineBuffer lines_;
    WriterSettings settings_;
};

std::unique_ptr<TraceWriter> make_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<LinCsvWriter>(output, settings);
}

constexpr std::array<std::string_view, 1> extensions = {".csv"};

} // namespace

const TraceFormat& lin_csv_format()
{
    static const TraceFormat format{
        .name = "LIN CSV",
        .extensions = extensions,
        .filter = "LIN trace CSV (*.csv)",
        .carries = CarriesLin,
        .binary = false,
        .records = false,
        .make_reader = nullptr,
        .make_writer = make_writer,
        .recording_part = nullptr,
    };
    return format;
}

} // namespace tvr
