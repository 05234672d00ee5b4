#include "cli/progress.h"

#include <gtest/gtest.h>

namespace tvr::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Progress, RateOverTheLastSecondsFromTheFirstLineOn)
{
    Progress progress;
    struct Step {
        std::chrono::steady_clock::duration elapsed;
        std::uint64_t frames;
        const char* line;
    } steps[] = {
        // The first line of a plain run comes after ten seconds: its rate is the mean since the start.
        {seconds(10), 1000, "1000 frames, 100.0 frames/s, 1 part, device-side loss 0, elapsed 0:00:10"},
        {seconds(20), 3000, "3000 frames, 200.0 frames/s, 1 part, device-side loss 0, elapsed 0:00:20"},
        {seconds(20) + milliseconds(500), 3100,
         "3100 frames, 200.0 frames/s, 1 part, device-side loss 0, elapsed 0:00:20"},
        {seconds(3723), 3100, "3100 frames, 0.0 frames/s, 1 part, device-side loss 0, elapsed 1:02:03"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(progress.line({step.elapsed, step.frames, 1, 0}), step.line);
}

// A capture whose loss cannot be measured says so rather than showing a loss of 0; records left out
// are counted.
TEST(Progress, UnknownLossAndBadRecordsAreSaid)
{
    Progress progress;
    ProgressSample legacy{seconds(10), 1000, 2, 0};
    legacy.loss_known = false;
    legacy.bad_records = 3;
    EXPECT_EQ(progress.line(legacy),
              "1000 frames, 100.0 frames/s, 2 parts, 3 bad records left out, loss unknown, elapsed 0:00:10");
    legacy.bad_records = 1;
    legacy.loss_known = true;
    legacy.lost = 4;
    legacy.frames = 1;
    const std::string line = progress.line(legacy);
    EXPECT_TRUE(line.ends_with("2 parts, 1 bad record left out, device-side loss 4, elapsed 0:00:10"))
        << line;
}

} // namespace
} // namespace tvr::cli
