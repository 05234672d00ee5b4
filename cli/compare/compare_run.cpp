#include "cli/compare/compare_run.h"

#include "analysis/analysis_csv.h"
#include "analysis/trace_compare.h"
#include "analysis/trace_file_stream.h"
#include "cli/compare/compare_options.h"
#include "decode/dbc_reader.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tvr::compare_cli {

namespace {

std::string name_of(const std::filesystem::path& path)
{
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

void write(std::FILE* f, const std::string& text)
{
    if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) || std::fflush(f) != 0)
        throw std::runtime_error("Cannot write the output");
}

} // namespace

int compare_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    Options o;
    try {
        o = parse_options(args);
    } catch (const std::exception& e) {
        std::fputs(("tracelet-compare: " + std::string(e.what()) + "\n").c_str(), err);
        return 2; // a usage error
    }
    try {
        if (o.help) {
            write(out, usage);
            return 0;
        }
        Decoder decoder;
        for (const auto& path : o.databases)
            decoder.add(std::make_shared<Database>(load_dbc(path)));
        ProfileOptions profile;
        if (!decoder.empty())
            profile.decoder = &decoder;
        TraceFileStream source_a(o.a), source_b(o.b);

        // The two traces are read at the same time, one on a thread of its own.
        TraceProfile a, b;
        std::exception_ptr failed_b;
        std::thread reading_b([&] {
            try {
                b = profile_trace(source_b, profile);
            } catch (...) {
                failed_b = std::current_exception();
            }
        });
        try {
            a = profile_trace(source_a, profile);
        } catch (...) {
            reading_b.join();
            throw;
        }
        reading_b.join();
        if (failed_b)
            std::rethrow_exception(failed_b);

        CompareOptions compare;
        compare.rate_tolerance = o.rate_tolerance;
        compare.range_tolerance = o.range_tolerance;
        const std::vector<Difference> differences = compare_traces(a, b, compare);
        std::string text;
        if (o.csv) {
            text = compare_csv_header;
            append_compare_csv(text, differences);
        } else {
            text = "A: " + name_of(o.a) + ", " + std::to_string(a.frames) + " frames of " +
                   std::to_string(a.messages.size()) + " messages\nB: " + name_of(o.b) + ", " +
                   std::to_string(b.frames) + " frames of " + std::to_string(b.messages.size()) +
                   " messages\n\n";
            text += compare_text(differences, compare, "A", "B");
        }
        write(out, text);
        return 0;
    } catch (const std::exception& e) {
        std::fputs(("tracelet-compare: " + std::string(e.what()) + "\n").c_str(), err);
        return 1;
    }
}

} // namespace tvr::compare_cli
