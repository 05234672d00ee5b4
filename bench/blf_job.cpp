// One BLF job as a whole command, the same job blf_python_can.py gives python-can:
//   blf_job write FILE N   writes N frames of the benchmark traffic at the default compression
//   blf_job read FILE      reads every frame and prints how many
#include "blf_traffic.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct CountingSink final : tvr::TraceSink {
    std::uint64_t frames = 0;
    bool frame(const tvr::Frame&) override
    {
        ++frames;
        return true;
    }
    void marker(const tvr::MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
};

} // namespace

int main(int argc, char** argv)
{
    const std::string job = argc > 2 ? argv[1] : "";
    try {
        if (job == "write" && argc == 4) {
            const auto count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
            tvr::bench::FileOutput out(argv[2]);
            auto writer = tvr::blf_format().make_writer(
                out, {1'000'000, tvr::TraceRole::Export, 1'766'397'600'000'000'000});
            writer->begin();
            for (std::uint32_t n = 0; n < count; ++n)
                writer->frame(tvr::bench::traffic_frame(n));
            writer->finish();
            out.close();
            return 0;
        }
        if (job == "read" && argc == 3) {
            CountingSink sink;
            auto reader = tvr::blf_format().make_reader(sink);
            reader->begin_file();
            tvr::feed_file(*reader, argv[2]);
            reader->end_file();
            std::printf("%llu\n", static_cast<unsigned long long>(sink.frames));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: blf_job write FILE N | blf_job read FILE\n");
    return 1;
}
