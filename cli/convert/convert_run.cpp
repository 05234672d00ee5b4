#include "cli/convert/convert_run.h"

#include "cli/arguments.h"
#include "cli/convert/convert_inputs.h"
#include "cli/convert/convert_options.h"
#include "cli/convert/convert_sink.h"
#include "cli/convert/interrupt.h"
#include "cli/convert/std_streams.h"
#include "core/formats/bus_names.h"
#include "core/formats/candump/candump_format.h"
#include "core/formats/file_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "core/formats/trc/trc_format.h"
#include "core/open_file.h"
#include "core/text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tvr::convert_cli {

namespace {

constexpr std::size_t block_bytes = 1 << 20;
// Inputs smaller than this finish before a progress line would be worth drawing.
constexpr std::uint64_t progress_bytes = 16ull << 20;
constexpr auto progress_interval = std::chrono::milliseconds(200);

std::string error_text(int error)
{
    return std::generic_category().message(error) + ", error " + std::to_string(error);
}

// Standard output as a trace output: bytes go out as they come, nothing can be patched afterwards.
class StreamOutput final : public TraceOutput {
public:
    explicit StreamOutput(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view bytes) override
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
            throw std::runtime_error("Write failed; output is incomplete");
        size_ += bytes.size();
    }
    std::uint64_t size() const override { return size_; }
    void flush() override
    {
        if (std::fflush(stream_) != 0)
            throw std::runtime_error("Write failed; output is incomplete");
    }
    void close() override { flush(); }

private:
    std::FILE* stream_;
    std::uint64_t size_ = 0;
};

const TraceFormat& output_format(const Options& o)
{
    const TraceFormat* f = nullptr;
    if (!o.to.empty()) {
        f = format_named(o.to);
        if (!f)
            throw std::runtime_error("Unknown trace format: " + o.to);
    } else if (o.output == "-")
        throw std::runtime_error("Name the output's format with --to when writing to standard output");
    else
        f = format_for_path(cli::argument_path(o.output));
    if (!f || !f->make_writer)
        throw std::runtime_error(unknown_format_text(
            o.to.empty() ? cli::path_text(cli::argument_path(o.output).filename()) : o.to, true));
    if (o.output == "-" && f->binary)
        throw std::runtime_error(std::string(f->name) + " cannot be written to standard output; name a file");
    return *f;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// One line redrawn in place on a terminal.
class ProgressLine {
public:
    ProgressLine(std::FILE* stream, bool shown, std::uint64_t total)
        : stream_(stream), shown_(shown), total_(total)
    {
    }
    ~ProgressLine() { clear(); }

    void update(std::uint64_t bytes, std::uint64_t frames)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < progress_interval)
            return;
        last_ = now;
        drawn_ = true;
        const unsigned percent = total_ ? static_cast<unsigned>(bytes * 100 / total_) : 0;
        std::fprintf(stream_, "\rConverting: %3u%% (%s of %s), %llu frames ", percent,
                     megabytes(bytes).c_str(), megabytes(total_).c_str(),
                     static_cast<unsigned long long>(frames));
        std::fflush(stream_);
    }
    void clear()
    {
        if (drawn_)
            std::fprintf(stream_, "\r%*s\r", 72, "");
        drawn_ = false;
    }

private:
    std::FILE* stream_;
    bool shown_;
    std::uint64_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// "6 statistics lines, 2 frames on channel 4".
std::string kinds(const std::vector<SkippedKind>& list)
{
    std::string text;
    for (const SkippedKind& k : list) {
        if (!text.empty())
            text += ", ";
        text += counted_kind(k.count, k.reason);
    }
    return text;
}

void add_kinds(std::vector<SkippedKind>& into, const std::vector<SkippedKind>& from)
{
    for (const SkippedKind& k : from) {
        bool found = false;
        for (SkippedKind& have : into) {
            if (have.reason == k.reason) {
                have.count += k.count;
                found = true;
            }
        }
        if (!found)
            into.push_back(k);
    }
}

std::string plural(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Ends the conversion when a signal came; the temporary output goes with the unwinding.
struct Interrupted {
    int signal;
};

void check_interrupt()
{
    if (const int signal = InterruptWatch::signal())
        throw Interrupted{signal};
}

// What one input file adds to the readers' totals, so that a file that reads as nothing is refused.
void check_is_trace(const Input& input, std::uint64_t before, const TraceReader& reader, std::FILE* err)
{
    if (trace_evidence(reader.summary()) != before)
        return;
    std::error_code ec;
    if (!input.named && !input.path.empty() && std::filesystem::file_size(input.path, ec) == 0 && !ec) {
        // A part of the recording that never got its first bytes (a stop at the part change).
        std::fputs(
            ("tracelet-convert: " + name_of(input.path) + " is empty; nothing of it was read\n").c_str(),
            err);
        return;
    }
    throw std::runtime_error(name_of(input.path) +
                             " is not a trace this program reads (nothing in it reads as " +
                             std::string(input.format->name) + ")");
}

std::string parts_text(const std::vector<std::uint32_t>& missing)
{
    std::string text = missing.size() == 1 ? "Part " : "Parts ";
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
    if (missing.size() > 5)
        text += " and more";
    return text + (missing.size() == 1 ? " of the recording is missing" : " of the recording are missing");
}

} // namespace

int convert_main(const std::vector<std::string>& args, std::FILE* in, std::FILE* out, std::FILE* err)
{
    Options o;
    try {
        o = parse_options(args);
    } catch (const std::exception& e) {
        std::fputs(("tracelet-convert: " + std::string(e.what()) + "\n").c_str(), err);
        return 2; // a usage error
    }
    if (o.help) {
        std::fputs(usage, out);
        return 0;
    }
    auto warn = [err](const std::string& text) {
        std::fputs(("tracelet-convert: " + text + "\n").c_str(), err);
    };
    try {
        const TraceFormat& to = output_format(o);
        std::vector<Input> inputs = inputs_of(o);
        const bool to_stdout = o.output == "-";
        if (!to_stdout)
            refuse_output_among_inputs(cli::argument_path(o.output), inputs);
        if (const std::string order = order_by_start(inputs); !order.empty())
            warn(order);
        if (const std::vector<std::uint32_t> missing = missing_parts_of(inputs); !missing.empty())
            warn(parts_text(missing));
        std::FILE* report = to_stdout ? err : out;
        binary_streams(in, out);

        std::uint64_t total = 0;
        for (const Input& input : inputs) {
            std::error_code ec;
            if (!input.path.empty())
                total += std::filesystem::file_size(input.path, ec);
        }

        const InterruptWatch interrupts;
        std::unique_ptr<TraceOutput> output =
            to_stdout ? std::unique_ptr<TraceOutput>(std::make_unique<StreamOutput>(out))
                      : replace_file(cli::argument_path(o.output));
        const TraceReader* current = nullptr;
        ConvertSink sink(to, [&](std::int64_t start, bool directions) {
            WriterSettings settings;
            settings.tick_hz = 1'000'000'000;
            settings.start_unix_ns = start;
            settings.directions = directions;
            // Bus names travel from a reader that has them to a writer that writes them.
            const auto* names = dynamic_cast<const BusNaming*>(current);
            if (&to == &candump_format())
                return make_candump_writer(*output, settings, names);
            if (&to == &trc_format())
                return make_trc_writer(*output, settings, names);
            return to.make_writer(*output, settings);
        });

        // Frames outside --start/--end are not written, and not counted as left out either.
        SpanSink in_range(sink, o.range);
        TraceSink& first_sink = o.range.whole() ? static_cast<TraceSink&>(sink) : in_range;

        ProgressLine progress(err, !o.quiet && is_terminal(err) && total >= progress_bytes, total);
        std::vector<std::unique_ptr<TraceReader>> readers; // kept: writers may ask them for bus names
        std::vector<const TraceFormat*> reader_formats;
        std::string block(block_bytes, '\0');
        std::uint64_t done = 0;
        std::vector<std::string> cut_files;
        for (const Input& input : inputs) {
            if (readers.empty() || reader_formats.back() != input.format) {
                readers.push_back(input.format->make_reader(first_sink));
                reader_formats.push_back(input.format);
            }
            TraceReader& reader = *readers.back();
            current = &reader;
            sink.reading(reader);
            std::unique_ptr<std::FILE, FileCloser> file;
            std::FILE* stream = in;
            if (!input.path.empty()) {
                file.reset(open_for_reading(input.path));
                if (!file)
                    throw std::runtime_error("Cannot open trace " + name_of(input.path) + " (" +
                                             error_text(errno) + ")");
                stream = file.get();
            }
            const bool was_cut = reader.summary().end_cut;
            const std::uint64_t evidence = trace_evidence(reader.summary());
            reader.begin_file();
            while (true) {
                check_interrupt();
                const std::size_t n = std::fread(block.data(), 1, block.size(), stream);
                if (n > 0)
                    reader.feed(std::string_view(block.data(), n));
                done += n;
                progress.update(done, sink.frames());
                if (n < block.size()) {
                    check_interrupt(); // a signal interrupts a read that waits on a pipe
                    if (std::ferror(stream))
                        throw std::runtime_error("Cannot read trace " + name_of(input.path) + " (" +
                                                 error_text(errno) + ")");
                    break;
                }
            }
            reader.end_file();
            check_is_trace(input, evidence, reader, err);
            if (reader.summary().end_cut && !was_cut)
                cut_files.push_back(name_of(input.path));
        }
        check_interrupt();
        sink.finish();
        progress.clear();

        std::uint64_t read_frames = 0, read_markers = 0, read_errors = 0, unreadable = 0;
        std::vector<SkippedKind> skipped;
        for (const auto& reader : readers) {
            const ReadSummary& s = reader->summary();
            read_frames += s.frames;
            read_markers += s.markers;
            read_errors += s.error_frames;
            unreadable += s.unreadable;
            add_kinds(skipped, s.skipped);
        }
        // What was left out is told on standard error, whatever --quiet says.
        std::string left_out;
        if (!skipped.empty())
            left_out += "Skipped: " + kinds(skipped) + "\n";
        if (!sink.left_out().empty())
            left_out += "Not written (" + std::string(to.name) +
                        " cannot carry them): " + kinds(sink.left_out()) + "\n";
        if (unreadable)
            left_out +=
                "Could not be read: " + plural(unreadable, "line or record", "lines or records") + "\n";
        for (const std::string& name : cut_files)
            left_out += "The end of " + name + " was cut; what was whole was read\n";
        const bool refused = o.strict && !left_out.empty();
        if (!refused) {
            check_interrupt();
            output->close();
        }

        std::string from_names;
        for (const TraceFormat* f : reader_formats)
            from_names += (from_names.empty() ? "" : ", ") + std::string(f->name);
        // Error frames are named once a file had any.
        const bool errors = read_errors != 0;
        auto error_text = [errors](std::uint64_t n) {
            return errors ? ", " + plural(n, "error frame", "error frames") : std::string();
        };
        const std::string written_name =
            to_stdout ? std::string("standard output") : name_of(cli::argument_path(o.output));
        if (!o.quiet) {
            std::string text = "Read " + plural(inputs.size(), "file", "files") + " (" + from_names +
                               "): " + plural(read_frames, "frame", "frames") + ", " +
                               plural(read_markers, "marker", "markers") + error_text(read_errors) + "\n";
            text += (refused ? "Not written: " : "Wrote ") + written_name + " (" + std::string(to.name) +
                    "): " + plural(sink.frames(), "frame", "frames") + ", " +
                    plural(sink.markers(), "marker", "markers") + error_text(sink.error_frames()) + "\n";
            std::fputs(text.c_str(), report);
            std::fflush(report);
        }
        std::fputs(left_out.c_str(), err);
        if (refused) {
            warn("--strict: something was left out, so " +
                 (to_stdout ? std::string("the output is incomplete") : written_name + " was not written"));
            return 1;
        }
        return 0;
    } catch (const Interrupted& stop) {
        warn("stopped by a signal; " + (o.output == "-"
                                            ? std::string("the output is incomplete")
                                            : name_of(cli::argument_path(o.output)) + " was left as it was"));
        return 128 + stop.signal;
    } catch (const std::exception& e) {
        warn(e.what());
        return 1;
    }
}

} // namespace tvr::convert_cli
