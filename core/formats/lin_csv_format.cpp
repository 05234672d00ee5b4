// The LIN CSV module: one row per LIN frame after a header row; export only, nothing else is carried
// (a frame's marks are in its marker_bits column).
#include "core/formats/modules.h"
#include "core/lin_csv.h"

#include <array>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::size_t block_bytes = 65535;

class LinCsvWriter final : public TraceWriter {
public:
    LinCsvWriter(TraceOutput& output, const WriterSettings& settings) : output_(output), settings_(settings)
    {
    }

    void begin() override { buffer_.append(lin_csv_header); }

    void frame(const Frame& frame) override
    {
        std::string row = lin_csv(frame, settings_.tick_hz); // validates first
        if (!frame.is_lin())
            throw std::runtime_error("LIN CSV holds LIN frames only");
        buffer_ += row;
        ++buffered_frames_;
        if (buffer_.size() > block_bytes)
            flush();
    }

    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
    void note(std::string_view) override {}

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
    TraceOutput& output_;
    WriterSettings settings_;
    std::string buffer_;
    std::uint64_t buffered_frames_ = 0;
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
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
