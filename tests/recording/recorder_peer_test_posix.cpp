// python-can as a peer: the date of a BLF recording part is the start the recording was given. Skipped
// with a message when python-can is absent.
#include "core/recording/recorder.h"
#include "tests/recording/recorder_test_util.h"
#include "tests/support/zone_scope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tvr {
namespace {

using namespace tvr::recorder_test;

constexpr const char* python = "/usr/bin/python3";

bool have_python_can()
{
    const std::string command = std::string(python) + " -c 'import can.io.blf' >/dev/null 2>&1";
    return fs::exists(python) && std::system(command.c_str()) == 0;
}

// python-can takes the file's date as local time, as it is written; it runs in this test's zone.
constexpr const char* python_reads = R"(
import sys, can
r = can.BLFReader(sys.argv[1])
first = next(iter(r))
print('%.6f %.6f' % (r.start_timestamp, first.timestamp))
)";

TEST(RecorderPeer, PythonCanReadsTheStartOfEveryBlfPart)
{
    if (!have_python_can())
        GTEST_SKIP() << "python-can (Debian's python3-can) is not installed for " << python;
    testing::ZoneScope zone(testing::central_european_zone);
    Scratch scratch;
    const fs::path path = scratch.dir / "run.blf";
    {
        Recorder recorder(path, 4000, 1 << 20, 2);
        recorder.set_start(1'766'400'000'250'400'000);
        for (std::uint64_t tick : {0, 2000, 4000}) // 0, 0.5 and 1 s
            recorder.append(classic(tick, {1, 2}));
        recorder.close();
    }
    const fs::path script = scratch.dir / "peer.py";
    std::ofstream(script) << python_reads;
    for (std::uint32_t part : {1, 2}) {
        SCOPED_TRACE(part);
        const std::string command = std::string(python) + " " + script.string() + " " +
                                    Recorder::part_path(path, part).string() + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ASSERT_EQ(pclose(pipe), 0) << out;
        // Both parts carry the recording's start, in whole milliseconds; the frames keep the rest, and
        // part 2 begins with the frame at 1 s.
        EXPECT_EQ(out, part == 1 ? "1766400000.250000 1766400000.250400\n"
                                 : "1766400000.250000 1766400001.250400\n");
    }
}

} // namespace
} // namespace tvr
