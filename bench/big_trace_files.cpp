// Writes the big benchmark traces that are missing (bench/big_traces.h): big_trace_files [FRAMES...]
#include "big_traces.h"

#include <cstdio>
#include <exception>
#include <vector>

int main(int argc, char** argv)
{
    using namespace tvr;
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {10'000'000, 100'000'000};
    try {
        std::filesystem::create_directories(bench::big_data_dir());
        for (const char* name : {"ASC", "candump", "TRC", "BLF"}) {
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
