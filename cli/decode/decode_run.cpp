#include "cli/decode/decode_run.h"

#include "cli/decode/decode_options.h"
#include "core/asc_reader.h"
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/signal_csv.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace tvr::decode_cli {

namespace {

// A trace is read whole; this bounds the memory it takes (about 100 bytes a frame).
constexpr std::size_t frame_limit = 20'000'000;

AscTrace read_trace(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open " + path.string());
    AscReader reader(frame_limit);
    reader.begin_file();
    std::string block(1 << 20, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (!reader.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount()))))
            break;
    }
    if (in.bad())
        throw std::runtime_error("Cannot read " + path.string());
    reader.end_file();
    AscTrace trace = reader.finish();
    if (trace.truncated)
        throw std::runtime_error(path.string() + " holds more than " + std::to_string(frame_limit) +
                                 " frames; split it to decode it");
    return trace;
}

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
        for (const auto& path : o.databases)
            decoder.add(std::make_shared<Database>(load_dbc(path)));
        // Every trace is read before anything is written, so that a bad file leaves no half output.
        std::vector<AscTrace> traces;
        for (const auto& path : o.traces)
            traces.push_back(read_trace(path));

        Output output(out);
        std::vector<DecodedSignal> signals;
        if (!o.wide) {
            output.text() += signal_csv_header;
            for (const AscTrace& t : traces)
                for (const Frame& f : t.frames) {
                    signals.clear();
                    if (const DecodedMessage* m = decoder.decode(f, signals)) {
                        append_signal_rows(output.text(), f, t.tick_hz, *m, signals);
                        output.flush_if_full();
                    }
                }
        } else {
            WideSignalCsv wide;
            for (const AscTrace& t : traces)
                for (const Frame& f : t.frames) {
                    signals.clear();
                    if (const DecodedMessage* m = decoder.decode(f, signals))
                        wide.add(*m, signals);
                }
            output.text() += wide.header();
            for (const AscTrace& t : traces)
                for (const Frame& f : t.frames) {
                    signals.clear();
                    if (const DecodedMessage* m = decoder.decode(f, signals)) {
                        wide.append_row(output.text(), f, t.tick_hz, *m, signals);
                        output.flush_if_full();
                    }
                }
        }
        output.flush();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(err, "tracelet-decode: %s\n", e.what());
        return 1;
    }
}

} // namespace tvr::decode_cli
