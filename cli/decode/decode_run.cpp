#include "cli/decode/decode_run.h"

#include "analysis/analysis_csv.h"
#include "analysis/trace_profile.h"
#include "cli/decode/decode_options.h"
#include "cli/decode/decode_transport.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/signal_csv.h"
#include "decode/transport/transport_csv.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace tvr::decode_cli {

namespace {

// Readers hand frames over with their times in nanoseconds.
constexpr std::uint32_t nanoseconds = 1'000'000'000;

class Output {
public:
    explicit Output(std::FILE* f) : f_(f) {}
    std::string& text() { return text_; }
    void flush_if_full()
    {
        if (text_.size() >= (1u << 20))
            flush();
    }
    void flush()
    {
        if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), f_) != text_.size())
            throw std::runtime_error("Cannot write the output");
        text_.clear();
        if (std::fflush(f_) != 0)
            throw std::runtime_error("Cannot write the output");
    }

private:
    std::FILE* f_;
    std::string text_;
};

// Values that had no row because their frame was too short for the signal, counted per message.
class ShortFrames {
public:
    void note(const DecodedMessage& m, const DecodedSignal& s, std::uint8_t frame_length)
    {
        auto [it, fresh] = counts_.try_emplace(&m);
        Count& c = it->second;
        if (fresh)
            order_.push_back(&m);
        ++c.values;
        c.shortest = std::min(c.shortest, static_cast<unsigned>(frame_length));
        c.needed = std::max(c.needed, static_cast<unsigned>(BitField(s.signal->layout).bytes_needed()));
    }

    void report(std::FILE* err) const
    {
        for (const DecodedMessage* m : order_) {
            const Count& c = counts_.at(m);
            std::fputs(("tracelet-decode: " + m->message->name + ": " + std::to_string(c.values) +
                        (c.values == 1 ? " value" : " values") +
                        " not in frame and not written (frames from " + std::to_string(c.shortest) +
                        " bytes, signals need up to " + std::to_string(c.needed) + ")\n")
                           .c_str(),
                       err);
        }
    }

private:
    struct Count {
        std::uint64_t values = 0;
        unsigned shortest = 64;
        unsigned needed = 0;
    };
    std::unordered_map<const DecodedMessage*, Count> counts_;
    std::vector<const DecodedMessage*> order_;
};

// Decodes each frame as the reader finds it, so that a trace of any size streams through.
class DecodeSink final : public TraceSink {
public:
    enum class Mode { Rows, Columns, WideRows };
    DecodeSink(const Decoder& decoder, Mode mode, Output& output, WideSignalCsv& wide)
        : decoder_(decoder), mode_(mode), output_(output), wide_(wide)
    {
    }

    bool frame(const Frame& frame) override
    {
        signals_.clear();
        const DecodedMessage* m = decoder_.decode(frame, signals_);
        if (!m)
            return true;
        if (mode_ != Mode::Columns)
            for (const DecodedSignal& s : signals_)
                if (!s.in_frame)
                    short_frames_.note(*m, s, frame.length);
        switch (mode_) {
        case Mode::Rows:
            append_signal_rows(output_.text(), frame, nanoseconds, *m, signals_);
            break;
        case Mode::Columns:
            wide_.add(*m, signals_);
            return true;
        case Mode::WideRows:
            wide_.append_row(output_.text(), frame, nanoseconds, *m, signals_);
            break;
        }
        output_.flush_if_full();
        return true;
    }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}

    const ShortFrames& short_frames() const { return short_frames_; }

private:
    const Decoder& decoder_;
    Mode mode_;
    Output& output_;
    WideSignalCsv& wide_;
    std::vector<DecodedSignal> signals_;
    ShortFrames short_frames_;
};

// Hands what a reader finds to the statistics.
class ProfileSink final : public TraceSink {
public:
    explicit ProfileSink(TraceProfiler& profiler) : profiler_(profiler) {}
    bool frame(const Frame& frame) override { return profiler_.frame(frame); }
    bool error_frame(const ErrorFrameEvent& event) override
    {
        profiler_.error_frame(event.time, event.bus);
        return true;
    }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}

private:
    TraceProfiler& profiler_;
};

const TraceFormat& readable(const std::filesystem::path& path, const std::string& from)
{
    if (!from.empty()) {
        const TraceFormat* f = format_named(from);
        if (!f || !f->make_reader)
            throw std::runtime_error("Unknown trace format: " + from);
        return *f;
    }
    if (path == "-")
        throw std::runtime_error("Name the format of standard input with --from");
    const TraceFormat* f = format_for_path(path);
    if (!f || !f->make_reader)
        throw std::runtime_error(unknown_format_text(path.filename().string(), false));
    return *f;
}

// Feeds a stream through a reader in blocks.
void feed_stream(TraceReader& reader, std::FILE* stream)
{
    std::string block(1 << 20, '\0');
    reader.begin_file();
    while (true) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), stream);
        if (n > 0)
            reader.feed(std::string_view(block.data(), n));
        if (n < block.size()) {
            if (std::ferror(stream))
                throw std::runtime_error("Cannot read standard input");
            break;
        }
    }
    reader.end_file();
}

// Feeds every trace through the sink; on the last pass, says on `err` what could not be read. A trace
// that reads as nothing of its format fails. `in` is standard input, rewound for a second pass.
void pass(const std::vector<std::filesystem::path>& traces, const std::string& from, std::FILE* in,
          TraceSink& whole, const TraceSpan& range, std::FILE* err, bool report)
{
    SpanSink in_range(whole, range);
    TraceSink& sink = range.whole() ? whole : in_range;
    for (const auto& path : traces) {
        const TraceFormat& format = readable(path, from);
        const std::unique_ptr<TraceReader> reader = format.make_reader(sink);
        const std::string name = path == "-" ? std::string("standard input") : path.filename().string();
        if (path == "-") {
            std::rewind(in);
            feed_stream(*reader, in);
        } else {
            feed_file(*reader, path);
        }
        const ReadSummary& s = reader->summary();
        if (trace_evidence(s) == 0)
            throw std::runtime_error(name + " is not a trace this program reads (nothing in it reads as " +
                                     std::string(format.name) + ")");
        if (report && s.unreadable > 0)
            std::fputs(("tracelet-decode: " + name + ": " + std::to_string(s.unreadable) +
                        (s.unreadable == 1 ? " line or record" : " lines or records") +
                        " could not be read\n")
                           .c_str(),
                       err);
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int decode_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in)
{
    Options o;
    try {
        o = parse_options(args);
    } catch (const std::exception& e) {
        std::fputs(("tracelet-decode: " + std::string(e.what()) + "\n").c_str(), err);
        return 2; // a usage error
    }
    if (o.help) {
        std::fputs(usage, out);
        return 0;
    }
    try {
        Decoder decoder;
        for (const auto& path : o.databases) {
            auto db = std::make_shared<Database>(load_dbc(path));
            if (db->messages.empty())
                throw std::runtime_error(path.string() + " defines no messages: there is nothing to decode");
            // The file is used; what it gets wrong is said in file order, the first lines of it.
            for (const std::string& line : shown_warnings(*db))
                std::fputs(("tracelet-decode: " + line + "\n").c_str(), err);
            decoder.add(std::move(db));
        }
        // Every trace must have a readable format before anything is written.
        for (const auto& path : o.traces)
            readable(path, o.from);
        // Standard input is read twice for --wide: it is kept in a temporary file first.
        std::unique_ptr<std::FILE, FileCloser> spooled;
        std::FILE* input = in;
        if (o.wide && std::find(o.traces.begin(), o.traces.end(), "-") != o.traces.end()) {
            spooled.reset(std::tmpfile());
            if (!spooled)
                throw std::runtime_error("Cannot keep standard input for a second reading");
            std::string block(1 << 16, '\0');
            while (const std::size_t n = std::fread(block.data(), 1, block.size(), in))
                if (std::fwrite(block.data(), 1, n, spooled.get()) != n)
                    throw std::runtime_error("Cannot keep standard input for a second reading");
            input = spooled.get();
        }

        Output output(out);
        WideSignalCsv wide;
        if (o.stats || o.load) {
            ProfileOptions options;
            options.decoder = decoder.empty() ? nullptr : &decoder;
            options.rates = o.rates;
            options.gap_periods = o.gap_periods;
            TraceProfiler profiler(nanoseconds, options);
            ProfileSink sink(profiler);
            pass(o.traces, o.from, input, sink, o.range, err, true);
            const TraceProfile profile = profiler.finish();
            if (o.stats) {
                output.text() += stats_csv_header;
                append_stats_csv(output.text(), profile);
            } else {
                output.text() += load_csv_header;
                append_load_csv(output.text(), profile.load);
            }
        } else if (o.transport) {
            output.text() += transport_csv_header;
            TransportRows rows(o.transport_options, &decoder, nanoseconds, output.text(),
                               [&] { output.flush_if_full(); });
            pass(o.traces, o.from, input, rows, o.range, err, true);
            rows.finish();
        } else if (!o.wide) {
            output.text() += signal_csv_header;
            DecodeSink rows(decoder, DecodeSink::Mode::Rows, output, wide);
            pass(o.traces, o.from, input, rows, o.range, err, true);
            rows.short_frames().report(err);
        } else {
            // The columns are the signals the traces hold, so the traces are read twice.
            DecodeSink columns(decoder, DecodeSink::Mode::Columns, output, wide);
            pass(o.traces, o.from, input, columns, o.range, err, false);
            output.text() += wide.header();
            DecodeSink rows(decoder, DecodeSink::Mode::WideRows, output, wide);
            pass(o.traces, o.from, input, rows, o.range, err, true);
            rows.short_frames().report(err);
        }
        output.flush();
        return 0;
    } catch (const std::exception& e) {
        std::fputs(("tracelet-decode: " + std::string(e.what()) + "\n").c_str(), err);
        return 1;
    }
}

} // namespace tvr::decode_cli
