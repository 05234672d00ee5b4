// The writers behind the registry write exactly the lines of their formats, and refuse what the
// format cannot carry without writing any of it.
#include "core/formats/asc/asc_lines.h"
#include "core/formats/lin_csv/lin_csv_lines.h"
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tvr {
namespace {

Frame can_frame(std::uint64_t time, std::uint8_t byte)
{
    Frame f{};
    f.id = 0x123;
    f.time = time;
    f.length = 1;
    f.data[0] = byte;
    return f;
}

TEST(AscWriter, WritesTheAscLinesInCallOrder)
{
    for (TraceRole role : {TraceRole::Export, TraceRole::Recording}) {
        MemoryOutput out;
        auto writer = asc_format().make_writer(out, {4000, role, 0});
        writer->begin();
        writer->capture(true, 2);
        writer->stop("USB device disconnected");
        writer->marker({0, 4000, 2});
        writer->frame(can_frame(4000, 0xAB));
        writer->note("free text");
        writer->stop("");
        EXPECT_EQ(out.size(), 0u); // buffered until flushed
        EXPECT_EQ(writer->written_frames(), 0u);
        writer->finish();
        const std::string expected =
            std::string(role == TraceRole::Export ? asc_export_header : asc_recording_header) +
            asc_capture_line(true, 2) + asc_stop_line("USB device disconnected") +
            asc_marker({0, 4000, 2}, 4000) + asc(can_frame(4000, 0xAB), 4000) + "// free text\r\n";
        EXPECT_EQ(out.bytes(), expected);
        EXPECT_EQ(writer->size(), expected.size());
        EXPECT_EQ(writer->written_bytes(), expected.size());
        EXPECT_EQ(writer->written_frames(), 1u);
    }
}

TEST(AscWriter, HandsOutBlocksOfWholeLines)
{
    MemoryOutput out;
    auto writer = asc_format().make_writer(out, {4000, TraceRole::Export, 0});
    writer->begin();
    const std::string line = asc(can_frame(0, 1), 4000);
    std::uint64_t frames = 0;
    while (out.size() == 0) {
        writer->frame(can_frame(0, 1));
        ++frames;
    }
    EXPECT_GT(out.size(), 65535u);
    EXPECT_EQ((out.size() - asc_export_header.size()) % line.size(), 0u);
    EXPECT_EQ(writer->written_frames(), frames);
}

TEST(Writers, RefuseWhatTheFormatCannotCarry)
{
    Frame bad_lin{};
    bad_lin.flags = LIN;
    bad_lin.bus = 2;
    MemoryOutput asc_out;
    auto asc_writer = asc_format().make_writer(asc_out, {4000, TraceRole::Export, 0});
    asc_writer->begin();
    EXPECT_EQ(testing::failure_text([&] { asc_writer->frame(bad_lin); }), "Invalid LIN frame");
    EXPECT_EQ(testing::failure_text([&] { asc_writer->marker({0, 0, 4}); }), "Invalid marker event");
    asc_writer->finish();
    EXPECT_EQ(asc_out.bytes(), asc_export_header);
    EXPECT_EQ(asc_writer->written_frames(), 0u);

    MemoryOutput csv_out;
    auto csv = lin_csv_format().make_writer(csv_out, {4000, TraceRole::Export, 0});
    csv->begin();
    EXPECT_EQ(testing::failure_text([&] { csv->frame(can_frame(0, 1)); }), "LIN CSV holds LIN frames only");
    Frame lin{};
    lin.flags = LIN;
    lin.id = 0x3C;
    csv->marker({0, 0, 1}); // not carried, and not an error
    csv->capture(true, 0);
    csv->frame(lin);
    csv->finish();
    EXPECT_EQ(csv_out.bytes(), std::string(lin_csv_header) + lin_csv(lin, 4000));
}

// What the ASC writer writes, the ASC reader reads back as the same frames and facts.
TEST(AscWriter, ReadsBackThroughTheRegistry)
{
    MemoryOutput out;
    auto writer = asc_format().make_writer(out, {4000, TraceRole::Recording, 0});
    writer->begin();
    writer->capture(false, 9);
    writer->frame(can_frame(4, 7));
    writer->marker({0, 4, 3});
    writer->stop("Recording flush failed");
    writer->finish();
    const Trace trace = read_trace_bytes(asc_format(), out.bytes());
    ASSERT_EQ(trace.frames.size(), 1u);
    EXPECT_EQ(trace.frames[0].time, 4u);
    EXPECT_EQ(trace.frames[0].marker_bits, 0x04);
    EXPECT_FALSE(trace.integrity);
    EXPECT_EQ(trace.dropped, 9u);
    EXPECT_EQ(trace.stop_reason, "Recording flush failed");
    EXPECT_EQ(trace.summary.unreadable, 0u);
}

} // namespace
} // namespace tvr
