// BLF header dates and the TRC start are local time of day, as other tools write and read them; frame
// times stay exact below what the header holds.
#include "core/formats/blf/blf_layout.h"
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/support/zone_scope.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

BlfFileHeader header_of(const std::string& bytes)
{
    BlfFileHeader header;
    EXPECT_TRUE(
        parse_blf_file_header(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), header));
    return header;
}

TEST(BlfZone, HeaderDateIsLocalTimeAndReadsBackToTheSameInstant)
{
    testing::ZoneScope zone(testing::central_european_zone);
    struct Case {
        std::int64_t start_ns;
        BlfSystemTime local; // what the header must say
    } cases[] = {
        // 2025-12-22 10:00:00.250400 UTC: winter, one hour ahead; a Monday.
        {1'766'397'600'250'400'000, {2025, 12, 1, 22, 11, 0, 0, 250}},
        // 2026-07-01 22:30:00.000 UTC, a Wednesday: summer, two hours ahead, past midnight into Thursday.
        {1'782'945'000'000'000'000, {2026, 7, 4, 2, 0, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_ns);
        Frame frame{};
        frame.id = 0x123;
        frame.length = 1;
        frame.time = 4000; // 1 s at 4 kHz
        MemoryOutput out;
        auto writer = blf_format().make_writer(out, {4000, TraceRole::Export, c.start_ns});
        writer->begin();
        writer->frame(frame);
        writer->finish();

        const BlfSystemTime got = header_of(out.bytes()).start;
        EXPECT_EQ(got.year, c.local.year);
        EXPECT_EQ(got.month, c.local.month);
        EXPECT_EQ(got.day, c.local.day);
        EXPECT_EQ(got.day_of_week, c.local.day_of_week);
        EXPECT_EQ(got.hour, c.local.hour);
        EXPECT_EQ(got.minute, c.local.minute);
        EXPECT_EQ(got.millisecond, c.local.millisecond);

        // The instant comes back, and the frame keeps the part of the start below a millisecond.
        Trace trace = read_trace_bytes(blf_format(), out.bytes());
        ASSERT_EQ(trace.frames.size(), 1u);
        const std::int64_t start_ms = c.start_ns / 1'000'000 * 1'000'000;
        EXPECT_EQ(trace.summary.start_unix_ns, start_ms);
        const double frame_ns = static_cast<double>(trace.frames[0].time) * 1e9 / trace.summary.tick_hz;
        EXPECT_NEAR(frame_ns, static_cast<double>(c.start_ns - start_ms) + 1e9, 1.0);
    }
}

TEST(BlfZone, LocalConversionsAgreeAcrossDaylightSavingChanges)
{
    testing::ZoneScope zone(testing::central_european_zone);
    // Around 2026-03-29 01:00 UTC (clocks go forward) and 2026-10-25 01:00 UTC (clocks go back; the
    // hour that then comes twice reads as its second coming, the only one checked here).
    for (std::int64_t s :
         {std::int64_t{1'774'745'999}, std::int64_t{1'774'746'000}, std::int64_t{1'792'890'000},
          std::int64_t{1'792'893'599}, std::int64_t{1'792'893'600}}) {
        SCOPED_TRACE(s);
        const std::int64_t ns = s * 1'000'000'000;
        EXPECT_EQ(blf_local_unix_ns(blf_local_time(ns)), ns);
    }
    EXPECT_EQ(blf_local_unix_ns({}), 0);
    EXPECT_EQ(blf_local_time(0).year, 0);
}

// 2025-12-22 10:00:00.123456789 UTC is 11:00 in Central Europe; the header's day fraction holds the
// start to the nanosecond, so that the first frame's offset is 0.
TEST(TrcZone, StartIsLocalTimeOfDayAndReadsBackToTheSameInstant)
{
    testing::ZoneScope zone(testing::central_european_zone);
    constexpr std::int64_t start = 1'766'397'600'123'456'789;
    Frame frame{};
    frame.id = 0x123;
    frame.length = 1;
    MemoryOutput out;
    auto writer = trc_format().make_writer(out, {1'000'000, TraceRole::Export, start});
    writer->begin();
    writer->frame(frame);
    writer->finish();
    const std::string text = out.bytes();
    EXPECT_NE(text.find(";   Start time: 22.12.2025 11:00:00.123"), std::string::npos) << text;
    // Local days since 1899-12-30: 46013 and 11 hours and a little.
    EXPECT_NE(text.find(";$STARTTIME=46013.458334"), std::string::npos) << text;

    Trace trace = read_trace_bytes(trc_format(), text);
    ASSERT_EQ(trace.frames.size(), 1u);
    const std::int64_t frame_ns =
        trace.summary.start_unix_ns +
        static_cast<std::int64_t>(trace.frames[0].time * (1'000'000'000 / trace.summary.tick_hz));
    EXPECT_EQ(trace.frames[0].time, 0u);
    EXPECT_EQ(frame_ns, start);
    EXPECT_EQ(trace.summary.start_unix_ns, start);
}

} // namespace
} // namespace tvr
