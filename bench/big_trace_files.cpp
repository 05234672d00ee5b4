// Writes the big benchmark traces that are missing (bench/big_traces.h):
//   big_trace_files [--format NAME] [FRAMES...]
// One format at a time keeps the 100 M-frame files (up to 10 GB each) within the page cache and disk.
#include "big_traces.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace tvr;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> names = {"ASC", "candump", "TRC", "BLF"};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--format" && i + 1 < argc) {
            names = {argv[++i]};
            if (!format_named(names[0])) {
                std::fprintf(stderr, "No format named %s\n", names[0].c_str());
                return 1;
            }
        } else {
            sizes.push_back(std::strtoull(argv[i], nullptr, 10));
        }
    }
    if (sizes.empty())
        sizes = {10'000'000, 100'000'000};
    try {
        std::filesystem::create_directories(bench::big_data_dir());
        for (const std::string& name : names) {
            const TraceFormat& format = *format_named(name);
            for (std::uint64_t frames : sizes) {
                const std::filesystem::path path = bench::big_trace_path(format, frames);
                if (std::filesystem::exists(path))
                    continue;
                std::printf("writing %s\n", path.string().c_str());
                std::fflush(stdout);
                auto output = replace_file(path);
                WriterSettings settings;
                settings.tick_hz = 1'000'000;
                settings.start_unix_ns = 1'800'000'000'000'000'000;
                auto writer = format.make_writer(*output, settings);
                writer->begin();
                writer->capture(true, 0);
                for (std::uint64_t n = 0; n < frames; ++n) {
                    const Frame frame = bench::big_frame(n, frames);
                    if (n % 10'000'000 == 5'000'000)
                        writer->marker({0, frame.time, 1});
                    writer->frame(frame);
                }
                writer->finish();
                output->close();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
