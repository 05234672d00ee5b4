// A trace that is still being written: read to its end, then followed as lines are added (a torn last
// line waits until it is whole) and as new parts of its recording appear; a file that shrinks under
// the index is told, and what was read stays readable.
#include "core/formats/index/indexed_trace.h"
#include "generated_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tvr {
namespace {

std::string line(int n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%06d 1 %X Rx d 1 %02X\r\n", n / 1000, n % 1000 * 1000, 0x100 + n % 7,
                  n & 0xFF);
    return text;
}

std::string lines(int from, int to)
{
    std::string text;
    for (int n = from; n < to; ++n)
        text += line(n);
    return text;
}

void append(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Waits up to 10 s for `done`.
template <class Done> bool eventually(Done done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

constexpr const char* header = "base hex timestamps absolute\r\nno internal events logged\r\n";

TEST(FollowedTrace, GrowingFileAndTornLastLine)
{
    test::Scratch scratch;
    const std::filesystem::path path = scratch.dir / "growing.asc";
    test::save(path, header + lines(0, 5000));
    IndexedTrace trace(*format_named("ASC"), {path},
                       {.block_frames = 100, .stretch_bytes = 4096, .head_bytes = 0, .follow = true});
    trace.wait();
    ASSERT_EQ(trace.size(), 5000u);

    const std::string next = line(5000);
    append(path, next.substr(0, 10)); // a line cut in the middle of its write
    ASSERT_TRUE(eventually([&] { return trace.progress().bytes >= std::filesystem::file_size(path) - 10; }));
    EXPECT_EQ(trace.size(), 5000u); // the torn line waits
    append(path, next.substr(10) + lines(5001, 8000));
    ASSERT_TRUE(eventually([&] { return trace.size() == 8000; }));
    EXPECT_EQ(trace.at(5000).id, 0x100u + 5000 % 7);
    EXPECT_EQ(trace.at(7999).data[0], 7999 & 0xFF);
    EXPECT_FALSE(trace.summary().end_cut);

    // Shrunk under the index: said, and what was read stays.
    test::save(path, header + lines(0, 10));
    ASSERT_TRUE(eventually([&] { return !trace.progress().error.empty(); }));
    EXPECT_NE(trace.progress().error.find("became shorter"), std::string::npos) << trace.progress().error;
    EXPECT_EQ(trace.size(), 8000u);
}

TEST(FollowedTrace, NewPartsOfARecording)
{
    test::Scratch scratch;
    const TraceFormat& asc = *format_named("ASC");
    const std::vector<Frame> frames = test::traffic(9000, 4);
    auto part = [&](std::uint32_t n) { return part_path(scratch.dir / "run.asc", n); };
    test::save(part(1), test::written(asc, frames, 0, 3000, 500, TraceRole::Recording));
    test::save(part(2), test::written(asc, frames, 3000, 6000, 500, TraceRole::Recording));
    IndexedTrace trace(asc, trace_files(part(1)), {.block_frames = 256, .head_bytes = 0, .follow = true});
    trace.wait();
    ASSERT_EQ(trace.size(), 6000u);
    test::save(part(3), test::written(asc, frames, 6000, 9000, 500, TraceRole::Recording));
    ASSERT_TRUE(eventually([&] { return trace.size() == 9000; }));
    EXPECT_EQ(trace.files().size(), 3u);
    const Trace whole = read_trace(part(1));
    for (std::uint64_t i = 0; i < whole.frames.size(); i += 97)
        ASSERT_TRUE(test::same_frame(trace.at(i), whole.frames[i])) << i;
    EXPECT_EQ(trace.markers().size(), whole.markers.size());
}

} // namespace
} // namespace tvr
