#include "cli/decode/decode_run.h"

#include "cli/decode/decode_options.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/signal_csv.h"

#include <memory>
#include <stdexcept>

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

private:
    const Decoder& decoder_;
    Mode mode_;
    Output& output_;
    WideSignalCsv& wide_;
    std::vector<DecodedSignal> signals_;
};

const TraceFormat& readable(const std::filesystem::path& path)
{
    const TraceFormat* f = format_for_path(path);
    if (!f || !f->make_reader)
        throw std::runtime_error("Unknown trace format: " + path.filename().string());
    return *f;
}

// Feeds every trace through the sink; on the last pass, says on `err` what could not be read.
void pass(const std::vector<std::filesystem::path>& traces, DecodeSink& sink, std::FILE* err, bool report)
{
    for (const auto& path : traces) {
        const std::unique_ptr<TraceReader> reader = readable(path).make_reader(sink);
        feed_file(*reader, path);
        const ReadSummary& s = reader->summary();
        if (report && s.unreadable > 0)
            std::fputs(("tracelet-decode: " + path.filename().string() + ": " + std::to_string(s.unreadable) +
                        " lines or records could not be read\n")
                           .c_str(),
                       err);
    }
}

} // namespace

int decode_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    try {
        const Options o = parse_options(args);
        if (o.help) {
            std::fputs(usage, out);
            return 0;
        }
        Decoder decoder;
        for (const auto& path : o.databases) {
            auto db = std::make_shared<Database>(load_dbc(path));
            // The file is used; what it refers to without defining is mentioned once.
            if (!db->warnings.empty())
                std::fputs(("tracelet-decode: " + db->warnings.front() + " (and " +
                            std::to_string(db->warnings.size() - 1) + " more such lines)\n")
                               .c_str(),
                           err);
            decoder.add(std::move(db));
        }
        // Every trace must have a readable format before anything is written.
        for (const auto& path : o.traces)
            readable(path);

        Output output(out);
        WideSignalCsv wide;
        if (!o.wide) {
            output.text() += signal_csv_header;
            DecodeSink rows(decoder, DecodeSink::Mode::Rows, output, wide);
            pass(o.traces, rows, err, true);
        } else {
            // The columns are the signals the traces hold, so the traces are read twice.
            DecodeSink columns(decoder, DecodeSink::Mode::Columns, output, wide);
            pass(o.traces, columns, err, false);
            output.text() += wide.header();
            DecodeSink rows(decoder, DecodeSink::Mode::WideRows, output, wide);
            pass(o.traces, rows, err, true);
        }
        output.flush();
        return 0;
    } catch (const std::exception& e) {
        std::fputs(("tracelet-decode: " + std::string(e.what()) + "\n").c_str(), err);
        return 1;
    }
}

} // namespace tvr::decode_cli
