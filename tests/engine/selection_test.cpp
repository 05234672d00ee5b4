#include "fake_window.h"

#include <gtest/gtest.h>

namespace tvr::testing {
namespace {

struct SelectionTest : ::testing::Test {
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
};

TEST_F(SelectionTest, ApplyWritesCanonicalTextAndFilters)
{
    deliver(engine, {can_frame(0x123, 0, 0), can_frame(0x605, 1, 10), can_frame(0x7FF, 2, 20),
                     can_frame(0x124, 0, 30)});
    window.scroll = true;
    window.include = u"0x60?, 123;7FF";
    window.exclude = u"  ";
    window.bus = 0;
    engine.apply_filter();
    EXPECT_EQ(window.include, u"0x60?, 0x123, 0x7FF");
    EXPECT_EQ(window.exclude, u"");
    EXPECT_EQ(engine.list().filter().bus, -1);
    EXPECT_EQ(engine.list().filter().lin, 0);
    EXPECT_EQ(plain(engine.list().visible()), (std::vector<std::uint32_t>{0, 1, 2}));

    window.bus = 2; // "CAN1"
    window.include = u"";
    engine.apply_filter();
    EXPECT_EQ(engine.list().filter().bus, 1);
    EXPECT_EQ(plain(engine.list().visible()), (std::vector<std::uint32_t>{1}));
}

TEST_F(SelectionTest, FailedApplyKeepsFilterAndTypedText)
{
    window.include = u"60?";
    engine.apply_filter();
    const Filter before = engine.list().filter();
    struct Case {
        std::u16string include;
        std::u16string exclude;
        const char* message;
    };
    const Case cases[] = {
        {u"12G", u"", "Invalid ID filter: use hexadecimal digits or ?"},
        {u"7FF", u"123456789", "Use 1..8 hex digits per ID, with ? wildcards; separate IDs with commas"},
        {u"2???????", u"", "CAN ID exceeds 29 bits"},
        // U+0130 would become the digit '0' if cut to its low byte.
        {u"1\u0130", u"", "Invalid ID filter: use hexadecimal digits or ?"},
    };
    for (const Case& c : cases) {
        window.include = c.include;
        window.exclude = c.exclude;
        try {
            engine.apply_filter();
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(window.include, c.include);
        EXPECT_EQ(window.exclude, c.exclude);
        EXPECT_EQ(engine.list().filter().include, before.include);
        EXPECT_TRUE(engine.list().filter().exclude.empty());
    }
}

TEST_F(SelectionTest, ProtocolSwitchKeepsPatterns)
{
    window.include = u"1";
    window.bus = 3;
    engine.apply_filter();
    engine.select_protocol(true);
    EXPECT_EQ(engine.list().filter().lin, 1);
    EXPECT_EQ(engine.list().filter().bus, -1);
    EXPECT_EQ(engine.list().filter().include.size(), 1u);
    EXPECT_EQ(engine.status(),
              "LIN test RX: open SB36 (510-ohm pull-up) and qualify receiver levels/timing before use.");
    engine.select_protocol(false);
    EXPECT_EQ(engine.list().filter().lin, 0);
    EXPECT_EQ(engine.status(), "CAN / CAN FD selected.");
}

Frame fd_frame(std::uint32_t id, std::uint8_t length, std::uint32_t tick)
{
    Frame frame = can_frame(id, 0, tick, length);
    frame.flags = FD;
    return frame;
}

TEST_F(SelectionTest, RowsSplitLongPayloadsInSixteenByteLines)
{
    window.scroll = true;
    Frame remote = can_frame(0x300, 0, 4, 8);
    remote.flags = RTR;
    deliver(engine, {fd_frame(0x100, 64, 0), fd_frame(0x101, 17, 1), fd_frame(0x102, 16, 2),
                     can_frame(0x200, 0, 3, 8), remote});
    const std::vector<DisplayRow> expected = {{0, 0},  {0, 16}, {0, 32}, {0, 48}, {1, 0},
                                              {1, 16}, {2, 0},  {3, 0},  {4, 0}};
    EXPECT_EQ(plain(engine.list().rows()), expected);
    EXPECT_EQ(engine.row_count(), expected.size());
    EXPECT_EQ(window.rows, expected.size());
    EXPECT_EQ(engine.row_at(5), (DisplayRow{1, 16}));
    EXPECT_THROW(engine.row_at(9), std::out_of_range);
}

TEST_F(SelectionTest, FollowLatestOnlyInScrollLog)
{
    window.scroll = true;
    window.follow = true;
    deliver(engine, {can_frame(0x100, 0, 0), can_frame(0x100, 0, 1)});
    EXPECT_TRUE(window.called("ensure_visible 1"));

    window.calls.clear();
    window.follow = false;
    deliver(engine, {can_frame(0x100, 0, 2)});
    EXPECT_TRUE(window.called("rows 3"));
    EXPECT_TRUE(window.called("invalidate_list"));
    EXPECT_FALSE(window.called("ensure_visible 2"));

    window.calls.clear();
    window.scroll = false;
    window.follow = true;
    engine.refresh(true);
    EXPECT_TRUE(window.called("rows 1"));
    for (const std::string& call : window.calls)
        EXPECT_FALSE(call.starts_with("ensure_visible")) << call;
    EXPECT_TRUE(window.called("widen"));
}

// Rows extended batch by batch are the rows a rebuild from scratch gives.
TEST_F(SelectionTest, IncrementalRowsEqualRebuiltRows)
{
    TempDir dir;
    window.scroll = true;
    window.record = true;
    engine.capture().set_recording_path(dir / "rows.asc");
    engine.start_capture(true);
    window.include = u"1??";
    engine.apply_filter();
    std::uint32_t tick = 0;
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<Frame> frames;
        for (int i = 0; i < 3000; ++i, ++tick) {
            const auto lengths = std::array<std::uint8_t, 5>{0, 8, 20, 48, 64};
            Frame frame = fd_frame(0x100 + tick % 300, lengths[tick % 5], tick);
            if (tick % 7 == 0)
                frame = can_frame(0x150, 1, tick, 8);
            frames.push_back(frame);
        }
        deliver(engine, frames);
        if (batch % 9 == 0)
            engine.add_marker(1);
    }
    ASSERT_LT(engine.store().size(), 120'000u); // trimmed on the way
    const std::vector<DisplayRow> incremental = plain(engine.list().rows());
    engine.refresh(true);
    EXPECT_EQ(incremental, plain(engine.list().rows()));
    EXPECT_EQ(plain(engine.list().visible()),
              display_indices(engine.store(), engine.store().stats(), engine.list().filter(), true));
}

} // namespace
} // namespace tvr::testing
