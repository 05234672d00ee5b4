// The BLF module: its registry entry, its writer and its reader (layout and what BLF carries here in
// blf_layout.h).
#include "core/formats/asc/asc_lines.h"
#include "core/formats/blf/blf_decoder.h"
#include "core/formats/blf/blf_encoder.h"
#include "core/formats/blf/blf_objects.h"
#include "core/formats/modules.h"
#include "core/formats/text/text_reader_base.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tvr {

namespace {

// The first object of every recording part: the same words as the ASC recording header.
constexpr std::string_view recording_text =
    "Nelvar continuous recording; session timestamps retained across parts";

// A killed recording loses at most this much: the open container goes out when it is this old.
constexpr auto container_age = std::chrono::milliseconds(1000);
// Objects between two readings of the clock for that age.
constexpr std::size_t clock_every = 64;

constexpr std::uint64_t ns_per_s = 1'000'000'000;

// Ticks of `rate` to nanoseconds, exact for any 64-bit tick count that fits.
std::uint64_t to_ns(std::uint64_t ticks, std::uint32_t rate)
{
    return ticks / rate * ns_per_s + ticks % rate * ns_per_s / rate;
}

// The text of an ASC comment line without "// " and the line end.
std::string_view comment_text(const std::string& line)
{
    std::string_view text(line);
    if (text.substr(0, 3) == "// ")
        text.remove_prefix(3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

class BlfWriter final : public TraceWriter {
public:
    BlfWriter(TraceOutput& output, const WriterSettings& settings)
        : output_(output), settings_(settings), encoder_(settings.start_unix_ns),
          // The header's start is whole milliseconds: the rest goes into every object's time.
          start_rest_ns_(
              settings.start_unix_ns > 0 ? static_cast<std::uint64_t>(settings.start_unix_ns % 1'000'000) : 0)
    {
        if (settings.tick_hz == 0)
            throw std::runtime_error("Timestamp rate must be positive");
    }

    void begin() override
    {
        buffer_ = encoder_.header(0);
        // Alone and uncompressed in the first container, so that a part is known by its first bytes.
        if (settings_.role == TraceRole::Recording)
            encoder_.stored_text(recording_text, 0);
    }

    void frame(const Frame& frame) override
    {
        std::uint64_t ns = to_ns(frame.time, settings_.tick_hz) + start_rest_ns_;
        encoder_.frame(frame, ns);
        last_ns_ = std::max(last_ns_, ns);
        added();
    }

    std::uint64_t frame_size(const Frame& frame) override
    {
        // Uncompressed, as size() counts the open container.
        validate(frame);
        return blf_frame_object_size(frame);
    }

    void marker(const MarkerEvent& event) override
    {
        std::uint64_t ns = to_ns(event.time, settings_.tick_hz) + start_rest_ns_;
        encoder_.marker(event.number, ns);
        last_ns_ = std::max(last_ns_, ns);
        added();
    }

    void error_frame(const ErrorFrameEvent& event) override
    {
        std::uint64_t ns = to_ns(event.time, settings_.tick_hz) + start_rest_ns_;
        encoder_.error_frame(event, ns);
        last_ns_ = std::max(last_ns_, ns);
        added();
    }

    void capture(bool integrity, std::uint32_t dropped) override
    {
        text(comment_text(asc_capture_line(integrity, dropped)));
    }

    void stop(std::string_view reason) override
    {
        if (!reason.empty())
            text(comment_text(asc_stop_line(reason)));
    }

    void note(std::string_view text_) override { text(text_); }

    void flush() override
    {
        encoder_.pack();
        encoder_.collect(true);
        hand_out();
        if (output_.positioned() && written_bytes_ > blf_file_header_size)
            output_.rewrite(0, encoder_.header(written_bytes_));
    }

    void finish() override { flush(); }

    std::uint64_t size() const override
    {
        // The open container counts uncompressed: a part never grows past its split size.
        return written_bytes_ + buffer_.size() + encoder_.packed().size() + encoder_.open_bytes();
    }
    std::uint64_t written_bytes() const override { return written_bytes_; }
    std::uint64_t written_frames() const override { return written_frames_; }

private:
    void text(std::string_view text)
    {
        encoder_.text(text, last_ns_);
        added();
    }

    // After each object: hands out containers the packer finished, and flushes the open container
    // once its first object has waited a second. A recording, at the pace of a bus, reads the clock
    // for every object; an export or conversion, where objects come as fast as they are read, only
    // for the first object of a container and then every 64th.
    void added()
    {
        const std::size_t objects = encoder_.open_objects();
        if (objects == 1) {
            open_since_ = std::chrono::steady_clock::now();
        } else if ((settings_.role == TraceRole::Recording || objects % clock_every == 0) &&
                   std::chrono::steady_clock::now() - open_since_ >= container_age) {
            return flush();
        }
        if (!encoder_.packed().empty())
            hand_out();
    }

    void hand_out()
    {
        std::string& packed = encoder_.packed();
        if (!packed.empty()) {
            buffer_.append(packed);
            packed.clear();
        }
        if (buffer_.empty())
            return;
        output_.write(buffer_);
        written_bytes_ += buffer_.size();
        written_frames_ = encoder_.packed_frames();
        buffer_.clear();
    }

    TraceOutput& output_;
    WriterSettings settings_;
    BlfEncoder encoder_;
    std::uint64_t start_rest_ns_;
    std::string buffer_; // header and containers not yet handed to the output
    std::uint64_t last_ns_ = 0;
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
    std::chrono::steady_clock::time_point open_since_{}; // when the open container got its first object
};

class BlfReader final : public TraceReader, private BlfObjectSink {
public:
    explicit BlfReader(TraceSink& sink) : sink_(sink) {}

    void begin_file() override
    {
        end_file();
        // A copy the index reads with inflates on its own thread: the index reads many side by side.
        decoder_ = std::make_unique<BlfDecoder>(static_cast<BlfObjectSink&>(*this),
                                                index_copy_ ? 0 : blf_unpack_threads());
        offset_ns_ = 0;
        timed_ = false;
    }

    bool feed(std::string_view bytes) override
    {
        if (!decoder_)
            begin_file();
        if (summary_.limit_reached)
            return false;
        decoder_->feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return !summary_.limit_reached;
    }

    void end_file() override
    {
        if (!decoder_)
            return;
        summary_.recognised += decoder_->header_read() ? 1 : 0; // before finish() ends the reading
        decoder_->finish();
        summary_.unreadable += decoder_->unreadable();
        if (decoder_->unread_bytes() != 0)
            summary_.skip("bytes not read after a damaged object size", decoder_->unread_bytes());
        if (decoder_->not_blf())
            ++summary_.unreadable; // the whole file: it does not start as BLF does
        if (decoder_->end_cut())
            summary_.end_cut = true;
        decoder_.reset();
    }

    const ReadSummary& summary() const override { return summary_; }

    std::unique_ptr<TraceReader> resume(TraceSink& sink, std::uint64_t at) const override
    {
        auto copy = std::make_unique<BlfReader>(sink);
        copy->index_copy_ = true;
        if (decoder_) {
            copy->decoder_ = decoder_->copy(static_cast<BlfObjectSink&>(*copy), at);
            if (!copy->decoder_)
                return nullptr; // inside a container, or inflating on other threads
        }
        copy->summary_ = summary_;
        copy->offset_ns_ = offset_ns_;
        copy->last_frame_ns_ = last_frame_ns_;
        copy->timed_ = timed_;
        copy->whole_4000_ = whole_4000_;
        copy->whole_us_ = whole_us_;
        return copy;
    }

    std::string resume_state() const override
    {
        std::string state = decoder_ ? decoder_->state() : std::string("none");
        state += ';' + std::to_string(offset_ns_) + ';' + std::to_string(summary_.start_unix_ns);
        state += timed_ ? 'T' : '-';
        return state;
    }

private:
    // Times of a later file count from the first file's start, so that joined files keep their order.
    void start_time()
    {
        timed_ = true;
        std::int64_t start = blf_local_unix_ns(decoder_->header().start);
        if (!start) {
            if (decoder_->header().start.year >= 2262 && decoder_->header().start.year <= 9999)
                summary_.skip("start dates after 2262, which the times here cannot hold");
            return;
        }
        if (!summary_.start_unix_ns)
            summary_.start_unix_ns = start;
        else if (start > summary_.start_unix_ns)
            offset_ns_ = static_cast<std::uint64_t>(start - summary_.start_unix_ns);
    }

    void note_time(std::uint64_t ns)
    {
        whole_4000_ = whole_4000_ && ns % 250'000 == 0;
        whole_us_ = whole_us_ && ns % 1000 == 0;
        summary_.tick_hz = whole_4000_ ? 4000 : whole_us_ ? 1'000'000 : 1'000'000'000;
    }

    bool object(const BlfObject& object, Frame& frame) override
    {
        if (!timed_)
            start_time();
        std::uint64_t ns = object.ns + offset_ns_;
        switch (object.kind) {
        case BlfObjectKind::frame:
            frame.time = ns;
            frame.raw_tick = 0;
            if (!sink_.frame(frame)) {
                summary_.limit_reached = true;
                return false;
            }
            if (ns < last_frame_ns_)
                summary_.in_time_order = false;
            last_frame_ns_ = ns;
            note_time(ns);
            ++summary_.frames;
            return true;
        case BlfObjectKind::error_frame: {
            ErrorFrameEvent event;
            event.time = ns;
            event.bus = static_cast<std::uint8_t>(object.channel - 1);
            if (!sink_.error_frame(event)) {
                summary_.skip("error frames");
                return true;
            }
            note_time(ns);
            ++summary_.error_frames;
            return true;
        }
        case BlfObjectKind::marker:
            note_time(ns);
            sink_.marker({static_cast<std::uint32_t>(summary_.frames), ns, object.number});
            ++summary_.markers;
            return true;
        case BlfObjectKind::text:
            text(object.text);
            return true;
        case BlfObjectKind::skipped:
            for (std::size_t k = 0; k < channel_kinds.size(); ++k) {
                if (object.skipped == channel_kinds[k]) {
                    skip_on_channel(k, object.channel);
                    return true;
                }
            }
            summary_.skip(object.skipped);
            return true;
        case BlfObjectKind::damaged:
            break;
        }
        return true;
    }

    void text(std::string_view text)
    {
        constexpr std::string_view capture = "NELVAR_CAPTURE ";
        constexpr std::string_view stop = "NELVAR_STOP ";
        if (text == recording_text)
            return;
        if (text.substr(0, capture.size()) == capture) {
            std::string_view rest = text.substr(capture.size());
            std::size_t space = rest.find(' ');
            std::string_view integrity = rest.substr(0, space);
            std::string_view dropped =
                space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
            std::uint64_t value = 0;
            bool digits = !dropped.empty() && dropped.size() <= 10;
            for (char c : dropped) {
                digits = digits && c >= '0' && c <= '9';
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if ((integrity == "0" || integrity == "1") && digits && value <= 0xFFFFFFFFu) {
                sink_.capture(integrity == "1", static_cast<std::uint32_t>(value));
                return;
            }
            ++summary_.unreadable;
            return;
        }
        if (text.substr(0, stop.size()) == stop && text.size() > stop.size()) {
            sink_.stop(text.substr(stop.size()));
            return;
        }
        sink_.note(text);
    }

    // What is left out by channel, counted per channel for the first few channels of each kind and
    // together beyond them, as the text readers count their interfaces: a summary of bounded size
    // whatever channels a file uses.
    static constexpr std::array<std::string_view, 3> channel_kinds = {
        "frames on channel", "LIN frames on channel", "error frames on channel"};
    static constexpr std::array<std::string_view, 3> other_channels = {
        "frames on other channels", "LIN frames on other channels", "error frames on other channels"};
    static constexpr std::size_t named_channels = 16;

    void skip_on_channel(std::size_t kind, std::uint32_t channel)
    {
        std::vector<std::uint32_t>& seen = channels_seen_[kind];
        if (std::find(seen.begin(), seen.end(), channel) == seen.end()) {
            if (seen.size() == named_channels) {
                summary_.skip(other_channels[kind]);
                return;
            }
            seen.push_back(channel);
        }
        FrameTally::skip_numbered(summary_, channel_kinds[kind], channel);
    }

    std::array<std::vector<std::uint32_t>, 3> channels_seen_;
    TraceSink& sink_;
    std::unique_ptr<BlfDecoder> decoder_;
    ReadSummary summary_;
    std::uint64_t offset_ns_ = 0;
    std::uint64_t last_frame_ns_ = 0;
    bool timed_ = false;
    bool whole_4000_ = true;
    bool whole_us_ = true;
    bool index_copy_ = false; // made by resume(): its decoder inflates on the caller's thread
};

// Where the index may cut a BLF file: after its file header, or after a top-level object (a log
// container and the padding before it); from a byte inside an object, up to the next container's start.
std::size_t blf_record_end(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n >= 4 && blf_signature(p, "LOGG")) {
        if (n < 8)
            return 0;
        const std::size_t size = blf_get32(p + 4);
        return size >= 8 && size <= n ? size : 0;
    }
    std::size_t i = 0;
    while (i < n && p[i] == 0)
        ++i;
    auto container_at = [&](std::size_t at) {
        return at + blf_base_header_size <= n && blf_signature(p + at, "LOBJ") &&
               blf_get16(p + at + 4) >= blf_base_header_size &&
               blf_get32(p + at + 8) >= blf_get16(p + at + 4) && blf_get32(p + at + 8) <= blf_max_container &&
               blf_get32(p + at + 12) == blf_log_container;
    };
    if (container_at(i)) {
        const std::size_t size = blf_get32(p + i + 8);
        return i + size <= n ? i + size : 0;
    }
    for (std::size_t at = i + 1; at + blf_base_header_size <= n; ++at) {
        const void* hit = std::memchr(p + at, 'L', n - at);
        if (!hit)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
        if (container_at(at))
            return at;
    }
    return 0;
}

std::unique_ptr<TraceReader> make_reader(TraceSink& sink)
{
    return std::make_unique<BlfReader>(sink);
}

std::unique_ptr<TraceWriter> make_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<BlfWriter>(output, settings);
}

// A recording part starts with the header and an uncompressed container whose first object is the
// recording text.
bool recording_part(std::string_view head)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(head.data());
    BlfFileHeader header;
    if (!parse_blf_file_header(p, head.size(), header))
        return false;
    std::size_t at = header.header_size;
    std::size_t text_at = at + blf_container_header_size + blf_header_v1_size + 16;
    if (head.size() < text_at + recording_text.size())
        return false;
    BlfObjectHeader container;
    if (!parse_blf_object_header(p + at, head.size() - at, container) ||
        container.object_type != blf_log_container || blf_get16(p + at + 16) != blf_uncompressed)
        return false;
    BlfObjectHeader text;
    std::size_t inner = at + blf_container_header_size;
    return parse_blf_object_header(p + inner, head.size() - inner, text) &&
           text.object_type == blf_app_text && head.substr(text_at, recording_text.size()) == recording_text;
}

constexpr std::array<std::string_view, 1> extensions = {".blf"};

} // namespace

const TraceFormat& blf_format()
{
    static const TraceFormat format{
        .name = "BLF",
        .extensions = extensions,
        .filter = "BLF binary log (*.blf)",
        .carries = CarriesCan | CarriesCanFd | CarriesLin | CarriesMarkers | CarriesCapture | CarriesNotes |
                   CarriesErrorFrames,
        .binary = true,
        .records = true,
        .make_reader = make_reader,
        .make_writer = make_writer,
        .recording_part = recording_part,
        .error_frame_kept = blf_error_kept,
        .record_end = blf_record_end,
    };
    return format;
}

} // namespace tvr
