// Two traces that differ in known ways: a message only in each, a rate halved, a byte that changes in
// one and is constant in the other, and a signal whose range grew; the comparison finds exactly those.
#include "analysis/analysis_csv.h"
#include "analysis/event_time.h"
#include "analysis/trace_compare.h"
#include "decode/dbc_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace tvr {
namespace {

constexpr std::uint32_t ms = 1000; // ticks per second of the generated traces

const char* const dbc = "VERSION \"\"\nBU_: ECU\n"
                        "BO_ 256 Status: 8 ECU\n"
                        " SG_ Counter : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
                        " SG_ Temp : 24|8@1+ (1,-40) [-40|215] \"degC\" ECU\n";

Frame frame(std::uint32_t id, std::uint64_t time, std::vector<std::uint8_t> data)
{
    Frame f{};
    f.id = id;
    f.time = time;
    f.length = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        f.data[i] = data[i];
    return f;
}

std::vector<Frame> in_time_order(std::vector<Frame> frames)
{
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.time < b.time; });
    return frames;
}

// A: 0x100 every 10 ms (counter 0..99, Temp 20..30 raw), 0x200 every 20 ms, 0x300 every 10 ms with the
// low nibble of byte 1 counting. B: 0x100 every 20 ms (counter in steps of 2, Temp 20..60 raw), 0x300
// with byte 1 constant and byte 2 counting, 0x400 once.
std::vector<Frame> trace_a()
{
    std::vector<Frame> f;
    for (std::uint8_t i = 0; i < 100; ++i) {
        f.push_back(frame(0x100, i * 10u, {i, 0, 0, static_cast<std::uint8_t>(20 + i % 11), 0, 0, 0, 0}));
        f.push_back(frame(0x300, i * 10u + 1, {0xAA, static_cast<std::uint8_t>(0x50 | (i & 0xF)), 0x11, 0}));
        if (i % 2 == 0)
            f.push_back(frame(0x200, i * 10u + 2, {1, 2}));
    }
    return in_time_order(f);
}

std::vector<Frame> trace_b()
{
    std::vector<Frame> f;
    for (std::uint8_t i = 0; i < 50; ++i)
        f.push_back(frame(
            0x100, i * 20u,
            {static_cast<std::uint8_t>(2 * i), 0, 0, static_cast<std::uint8_t>(20 + i % 41), 0, 0, 0, 0}));
    for (std::uint8_t i = 0; i < 100; ++i)
        f.push_back(frame(0x300, i * 10u + 1, {0xAA, 0x55, i, 0}));
    f.push_back(frame(0x400, 500, {}));
    return in_time_order(f);
}

struct Compared {
    Decoder decoder;
    TraceProfile a, b;
    std::vector<Difference> differences;
};

std::unique_ptr<Compared> compared(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    auto c = std::make_unique<Compared>();
    c->decoder.add(std::make_shared<Database>(read_dbc(dbc, "test.dbc")));
    ProfileOptions options;
    options.decoder = &c->decoder;
    VectorFrames frames_a(a, {}, ms), frames_b(b, {}, ms);
    SourceStream source_a(frames_a), source_b(frames_b);
    c->a = profile_trace(source_a, options);
    c->b = profile_trace(source_b, options);
    c->differences = compare_traces(c->a, c->b);
    return c;
}

std::uint8_t changed_bits(const std::vector<Frame>& frames, std::uint32_t id, unsigned byte)
{
    std::uint8_t changed = 0;
    const Frame* first = nullptr;
    for (const Frame& f : frames)
        if (f.id == id) {
            if (!first)
                first = &f;
            changed |= static_cast<std::uint8_t>(f.data[byte] ^ first->data[byte]);
        }
    return changed;
}

TEST(Compare, FindsTheKnownDifferencesAndNothingElse)
{
    const std::vector<Frame> a = trace_a(), b = trace_b();
    const auto c = compared(a, b);
    using Row = std::tuple<DifferenceKind, std::uint32_t, unsigned, std::string>;
    std::vector<Row> got;
    for (const Difference& d : c->differences)
        got.emplace_back(d.kind, d.key.second, d.kind == DifferenceKind::bits ? d.byte : 0, signal_name(d));
    // Byte 0 (the counter) changes in both, but bit 0 only in A; byte 3 (Temp) in both, in other bits.
    std::vector<Row> want = {{DifferenceKind::rate, 0x100, 0, ""}, {DifferenceKind::bits, 0x100, 0, ""}};
    if (changed_bits(a, 0x100, 3) != changed_bits(b, 0x100, 3))
        want.emplace_back(DifferenceKind::bits, 0x100, 3, "");
    want.insert(want.end(), {{DifferenceKind::range, 0x100, 0, "Temp"},
                             {DifferenceKind::only_a, 0x200, 0, ""},
                             {DifferenceKind::bits, 0x300, 1, ""},
                             {DifferenceKind::bits, 0x300, 2, ""},
                             {DifferenceKind::only_b, 0x400, 0, ""}});
    EXPECT_EQ(want, got);

    for (const Difference& d : c->differences) {
        if (d.kind == DifferenceKind::rate) {
            EXPECT_NEAR(100.0, d.timing_a.rate, 1e-9); // 99 intervals in 0.99 s
            EXPECT_NEAR(50.0, d.timing_b.rate, 1e-9);
        }
        if (d.kind == DifferenceKind::bits && d.key.second == 0x300) {
            EXPECT_EQ(d.byte == 1 ? 0x0F : 0x00, d.changed_a);
            EXPECT_EQ(d.byte == 1 ? 0x00 : 0x7F, d.changed_b);
            EXPECT_EQ(d.byte == 1 ? 0x55 : 0x00, d.value_b);
        }
        if (d.kind == DifferenceKind::range) {
            EXPECT_EQ(-20.0, d.range_a.minimum);
            EXPECT_EQ(-10.0, d.range_a.maximum);
            EXPECT_EQ(20.0, d.range_b.maximum);
        }
    }
    const std::string text = compare_text(c->differences, {}, "A", "B");
    EXPECT_NE(std::string::npos, text.find("bus 1 300 byte 1: changing bits 0F in A, constant 55 in B"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("bus 1 100 Status.Temp: -20 to -10 degC in A, -20 to 20 degC in B"))
        << text;
    std::string csv;
    append_compare_csv(csv, c->differences);
    EXPECT_NE(std::string::npos, csv.find("only_b,1,400,,,,,1,,,,,,,,\n")) << csv;
    EXPECT_NE(std::string::npos, csv.find("range,1,100,Status,Temp,,100,50,,,,,-20,-10,-20,20\n")) << csv;
}

TEST(Compare, ATraceMatchesItself)
{
    const std::vector<Frame> a = trace_a();
    const auto c = compared(a, a);
    EXPECT_TRUE(c->differences.empty());
    EXPECT_EQ("No differences found.\n", compare_text(c->differences, {}, "A", "B"));
}

TEST(Compare, RateWithinTheToleranceIsNoDifference)
{
    std::vector<Frame> a, b;
    for (std::uint32_t i = 0; i < 100; ++i) {
        a.push_back(frame(0x10, i * 100, {}));
        b.push_back(frame(0x10, i * 108, {}));
    }
    const auto c = compared(a, b);
    EXPECT_TRUE(c->differences.empty());
    CompareOptions strict;
    strict.rate_tolerance = 0.05;
    EXPECT_EQ(1u, compare_traces(c->a, c->b, strict).size());
}

TEST(Compare, EventOffsetLinesTheTracesUp)
{
    const std::vector<Frame> a = trace_a(), b = trace_b();
    VectorFrames frames_a(a, {}, ms), frames_b(b, {}, ms);
    SourceStream source_a(frames_a), source_b(frames_b);
    // The first 0x300 frame with byte 2 at 0x11 in A is at 1 ms; in B byte 2 counts and reaches 0x11
    // at frame 17, 171 ms.
    const auto event = [](const Frame& f) { return f.id == 0x300 && f.data[2] == 0x11; };
    ASSERT_TRUE(event_offset(source_a, source_b, event));
    EXPECT_NEAR(0.001 - 0.171, *event_offset(source_a, source_b, event), 1e-12);
    EXPECT_FALSE(event_offset(source_a, source_b, [](const Frame& f) { return f.id == 0x999; }));
}

} // namespace
} // namespace tvr
