// The candump log module: its registry entry, reader and writer (see candump_format.h).
#include "core/formats/candump/candump_format.h"

#include "core/formats/candump/candump_lines.h"
#include "core/formats/modules.h"
#include "core/formats/text/text_reader_base.h"
#include "core/formats/text/text_writer_buffer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tvr {

namespace {

constexpr std::uint64_t ns_per_s = 1'000'000'000;
constexpr std::uint32_t bus_count = trace_bus_count;
// Interfaces without a bus are counted each under its own name, up to this many names.
constexpr std::size_t named_skips = 16;

// Interface names are a few bytes: compared in place rather than through a library call.
bool same_name(const std::string& name, std::string_view channel)
{
    if (name.size() != channel.size())
        return false;
    for (std::size_t i = 0; i < channel.size(); ++i)
        if (name[i] != channel[i])
            return false;
    return true;
}

class CandumpReader final : public LineTraceReader<CandumpReader> {
public:
    explicit CandumpReader(TraceSink& sink) : tally_(sink) {}

    // The time base and the interface names carry over from file to file: parts of one capture.
    void begin_file() override { first_line_ = true; }

    std::unique_ptr<TraceReader> resume(TraceSink& sink, std::uint64_t) const override
    {
        auto copy = std::make_unique<CandumpReader>(*this);
        copy->tally_.rebind(sink);
        copy->last_bus_ = -1;
        return copy;
    }

    std::string resume_state() const override
    {
        std::string state = line_state();
        add_state(state, zero_ns_);
        state += timed_ ? 'T' : '-';
        return state;
    }

private:
    friend LineReader<CandumpReader>;

    bool line(std::string_view text)
    {
        skip_byte_order_mark(text);
        const CandumpLine kind = parse_candump_line(text, record_);
        switch (kind) {
        case CandumpLine::blank:
            return true;
        case CandumpLine::malformed:
            ++summary_.unreadable;
            return true;
        case CandumpLine::error_frame:
        case CandumpLine::frame:
            break;
        }
        const int bus = bus_of(record_.channel);
        if (bus < 0)
            return true;
        if (!record_.has_direction)
            summary_.directions_unknown = true;
        if (!timed_) {
            timed_ = true;
            zero_ns_ = record_.ns / ns_per_s * ns_per_s;
            // A first frame past 2262 has no wall-clock start this program can hold: the times then
            // count from 1970 itself, and write back as they were read.
            if (zero_ns_ > static_cast<std::uint64_t>(INT64_MAX))
                zero_ns_ = 0;
            summary_.start_unix_ns = static_cast<std::int64_t>(zero_ns_);
        }
        if (record_.ns < zero_ns_) {
            summary_.skip("frames timed before the first frame's second");
            return true;
        }
        if (kind == CandumpLine::error_frame) {
            ErrorFrameEvent event;
            event.bus = static_cast<std::uint8_t>(bus);
            event.tx = record_.frame.is_tx();
            event.error_class = record_.error_class;
            std::memcpy(event.data, record_.frame.data, sizeof event.data);
            tally_.error_frame(event, record_.ns - zero_ns_, summary_);
            return true;
        }
        record_.frame.bus = static_cast<std::uint8_t>(bus);
        if (!tally_.frame(record_.frame, record_.ns - zero_ns_, summary_)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    // The bus a name ending in a number names ("can3", "vcan12"): that number when below the bus
    // count and not part of a longer one; else -1.
    static int number_bus(std::string_view channel)
    {
        std::size_t digits = 0;
        while (digits < channel.size() && digits < 3 && channel[channel.size() - 1 - digits] >= '0' &&
               channel[channel.size() - 1 - digits] <= '9')
            ++digits;
        if (digits == 0 || digits > 2)
            return -1;
        int number = 0;
        for (char c : channel.substr(channel.size() - digits))
            number = number * 10 + (c - '0');
        return number < static_cast<int>(bus_count) ? number : -1;
    }

    // The bus of an interface name, binding a new name to a bus; -1 (counted) when none is left.
    int bus_of(std::string_view channel)
    {
        if (last_bus_ >= 0 && same_name(names_[last_bus_], channel))
            return last_bus_;
        for (std::uint32_t b = 0; b < bus_count; ++b) {
            if (!names_[b].empty() && names_[b] == channel)
                return last_bus_ = static_cast<int>(b);
        }
        int bus = number_bus(channel);
        if (bus >= 0 && !names_[bus].empty())
            bus = -1;
        for (std::uint32_t b = 0; bus < 0 && b < bus_count; ++b)
            if (names_[b].empty())
                bus = static_cast<int>(b);
        if (bus >= 0) {
            names_[bus] = std::string(channel);
            return last_bus_ = bus;
        }
        unbound_.skip(channel, summary_);
        return -1;
    }

    FrameTally tally_;
    CandumpRecord record_;
    int last_bus_ = -1; // the bus of the previous frame: most lines repeat it
    // Interfaces that found no bus.
    NamedSkips unbound_{"frames on channel ", "frames on other channels", named_skips};
    std::uint64_t zero_ns_ = 0;
    bool timed_ = false;
};

class CandumpWriter final : public TraceWriter {
public:
    CandumpWriter(TraceOutput& output, const WriterSettings& settings, const BusNaming* names)
        : buffer_(output, candump_max_line), settings_(settings), names_(names)
    {
        if (settings.tick_hz == 0)
            throw std::runtime_error("Timestamp rate must be positive");
    }

    void begin() override {}

    void frame(const Frame& frame) override
    {
        const std::string_view name = bus_name(frame.bus);
        char* room = buffer_.room();
        buffer_.commit(put_candump_line(room, wall_ns(frame.time), name, frame, settings_.directions), true);
    }

    std::uint64_t frame_size(const Frame& frame) override
    {
        const std::string_view name = bus_name(frame.bus);
        char line[candump_max_line];
        return static_cast<std::uint64_t>(
            put_candump_line(line, wall_ns(frame.time), name, frame, settings_.directions) - line);
    }

    void error_frame(const ErrorFrameEvent& event) override
    {
        validate(event);
        const std::string_view name = bus_name(event.bus);
        char* room = buffer_.room();
        buffer_.commit(put_candump_error_line(room, wall_ns(event.time), name, event, settings_.directions),
                       false);
    }

    // The format has no place for these.
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
    void note(std::string_view) override {}

    void flush() override { buffer_.flush(); }
    void finish() override { buffer_.flush(); }

    std::uint64_t size() const override { return buffer_.size(); }
    std::uint64_t written_bytes() const override { return buffer_.written_bytes(); }
    std::uint64_t written_frames() const override { return buffer_.written_frames(); }

private:
    // The start plus the time, in unsigned nanoseconds since 1970: times count up to 2^64 ns (the
    // year 2554) past a start, whatever the start; an instant before 1970 is written as 0.
    std::uint64_t wall_ns(std::uint64_t ticks) const
    {
        const std::uint64_t ns = ticks_to_ns(ticks, settings_.tick_hz);
        const std::int64_t start = settings_.start_unix_ns;
        if (start < 0) {
            const std::uint64_t before = 0 - static_cast<std::uint64_t>(start);
            return ns > before ? ns - before : 0;
        }
        const auto from = static_cast<std::uint64_t>(start);
        return ns > UINT64_MAX - from ? UINT64_MAX : from + ns;
    }

    std::string_view bus_name(std::uint8_t bus)
    {
        if (bus >= bus_count)
            return "can"; // validation refuses the frame before its name is used
        std::string& name = resolved_[bus];
        if (name.empty())
            name = writable_bus_name(names_, bus, candump_max_channel);
        return name;
    }

    LineBuffer buffer_;
    WriterSettings settings_;
    const BusNaming* names_;
    std::array<std::string, bus_count> resolved_;
};

std::unique_ptr<TraceReader> make_reader(TraceSink& sink)
{
    return std::make_unique<CandumpReader>(sink);
}

std::unique_ptr<TraceWriter> make_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<CandumpWriter>(output, settings, nullptr);
}

constexpr std::array<std::string_view, 1> extensions = {".log"};

} // namespace

std::unique_ptr<TraceWriter> make_candump_writer(TraceOutput& output, const WriterSettings& settings,
                                                 const BusNaming* names)
{
    return std::make_unique<CandumpWriter>(output, settings, names);
}

const TraceFormat& candump_format()
{
    static const TraceFormat format{
        .name = "candump",
        .extensions = extensions,
        .filter = "candump log (*.log)",
        .carries = CarriesCan | CarriesCanFd | CarriesErrorFrames,
        .binary = false,
        .records = true,
        .make_reader = make_reader,
        .make_writer = make_writer,
        .recording_part = nullptr, // no header to tell a part by: the name decides
        .record_end = line_record_end,
    };
    return format;
}

} // namespace tvr
