#include "core/find.h"
#include "core/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

Frame frame(std::uint32_t id, std::uint64_t time, std::vector<std::uint8_t> bytes = {},
            std::uint8_t marks = 0)
{
    Frame f{};
    f.id = id;
    f.time = time;
    f.length = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        f.data[i] = bytes[i];
    f.marker_bits = marks;
    return f;
}

// A list of rows as the window has them: a 20-byte frame takes a second, continuation row.
struct Rows {
    std::vector<Frame> frames;
    std::vector<int> row_frame; // -1 for a continuation row

    explicit Rows(std::vector<Frame> list) : frames(std::move(list))
    {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            row_frame.push_back(static_cast<int>(i));
            if (frames[i].length > 16)
                row_frame.push_back(-1);
        }
    }
    std::size_t size() const { return row_frame.size(); }
    RowFrame at() const
    {
        return [this](std::size_t row) { return row_frame[row] < 0 ? nullptr : &frames[row_frame[row]]; };
    }
};

std::string failure(auto&& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(DataPattern, WildcardsAndPositions)
{
    const Frame f = frame(1, 0, {0x11, 0xDE, 0xAD, 0xBE, 0xEF});
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"DE AD", true},
        {"dead", true},
        {"de ?? be", true},
        {"D? A?", true},
        {"?E ?D BE EF", true},
        {"AD DE", false},
        {"EF 00", false},
        {"11 DE AD BE EF", true},
        {"11 DE AD BE EF 00", false},
        {"??", true},
        {"1?", true},
        {"2?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_pattern(c.text).matches(f), c.found) << c.text;
    Frame remote = f;
    remote.flags = RTR;
    EXPECT_FALSE(data_pattern("DE").matches(remote));
    EXPECT_EQ(failure([] { data_pattern("DE A"); }),
              "Data bytes: \"A\" is not a byte; use two hex digits or ? per byte");
    EXPECT_EQ(failure([] { data_pattern("DE XY"); }),
              "Data bytes: \"XY\" is not a byte; use two hex digits or ? per byte");
}

TEST(FindRow, NextAndPreviousWrapAndSkipContinuationRows)
{
    std::vector<std::uint8_t> long_payload(20, 0xAA);
    const Rows rows({frame(0x100, 0), frame(0x200, 1, long_payload), frame(0x100, 2), frame(0x300, 3)});
    // rows: 0 f0, 1 f1, 2 continuation, 3 f2, 4 f3
    const FindQuery by_id = find_query(FindBy::identifier, "0x100");
    auto match = [&](const Frame& f) { return by_id.matches(f); };
    EXPECT_EQ(find_row(rows.size(), rows.size(), true, rows.at(), match), 0u); // from the top
    EXPECT_EQ(find_row(rows.size(), 0, true, rows.at(), match), 3u);
    EXPECT_EQ(find_row(rows.size(), 3, true, rows.at(), match), 0u); // wraps
    EXPECT_EQ(find_row(rows.size(), 3, false, rows.at(), match), 0u);
    EXPECT_EQ(find_row(rows.size(), 0, false, rows.at(), match), 3u);           // wraps backwards
    EXPECT_EQ(find_row(rows.size(), rows.size(), false, rows.at(), match), 3u); // from the bottom
    const FindQuery by_data = find_query(FindBy::data_bytes, "AA AA");
    EXPECT_EQ(find_row(rows.size(), 3, true, rows.at(), [&](const Frame& f) { return by_data.matches(f); }),
              1u);
    EXPECT_EQ(find_row(rows.size(), 0, true, rows.at(), [](const Frame&) { return false; }), std::nullopt);
    EXPECT_EQ(find_row(0, 0, true, rows.at(), match), std::nullopt);
}

TEST(FindQuery, MessageNamesNeedADatabaseAndIgnoreCase)
{
    FindQuery q = find_query(FindBy::message_name, "  engine ");
    EXPECT_FALSE(q.matches(frame(0x100, 0))); // no database: nothing matches
    q.name_of = [](const Frame& f) { return f.id == 0x100 ? std::string("EngineData") : std::string(); };
    EXPECT_TRUE(q.matches(frame(0x100, 0)));
    EXPECT_FALSE(q.matches(frame(0x101, 0)));
    EXPECT_EQ(failure([] { find_query(FindBy::identifier, " "); }),
              "Find: type an identifier, for example 0x123 or 60?");
    EXPECT_TRUE(find_query(FindBy::identifier, "600-605").matches(frame(0x602, 0)));
}

TEST(RowAtTime, FirstRowAtOrAfterInBothOrders)
{
    std::vector<std::uint8_t> long_payload(20, 0);
    const Rows log({frame(1, 0), frame(2, 4000, long_payload), frame(3, 8000), frame(4, 8000)});
    // rows: 0 t0, 1 t4000, 2 continuation, 3 t8000, 4 t8000
    struct Case {
        std::uint64_t ticks;
        std::size_t row;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{4000, 1}, Case{4001, 3}, Case{8000, 3}, Case{99999, 4}})
        EXPECT_EQ(row_at_time(log.size(), c.ticks, true, log.at()), c.row) << c.ticks;
    // One row per message, in identifier order: the nearest later time, else the newest.
    const Rows latest({frame(1, 9000), frame(2, 3000), frame(3, 5000)});
    EXPECT_EQ(row_at_time(latest.size(), 4000, false, latest.at()), 2u);
    EXPECT_EQ(row_at_time(latest.size(), 9500, false, latest.at()), 0u);
    EXPECT_EQ(row_at_time(0, 1, true, log.at()), std::nullopt);
}

TEST(ParseTime, SecondsAndMinutes)
{
    EXPECT_EQ(parse_time("12.5", 4000), 50000u);
    EXPECT_EQ(parse_time("12,5 s", 4000), 50000u);
    EXPECT_EQ(parse_time("1:02.25", 4000), 249000u);
    EXPECT_EQ(parse_time("0", 4000), 0u);
    for (const char* wrong : {"", "abc", "1:2:3", "-1", "1..2", ":5"})
        EXPECT_EQ(failure([&] { parse_time(wrong, 4000); }),
                  "Go to time: use seconds, for example 12.5 or 1:02.5")
            << wrong;
}

TEST(MarkerRow, NextAndPreviousWithoutWrapping)
{
    const Rows rows({frame(1, 0, {}, 1), frame(2, 1), frame(3, 2, {}, 4), frame(4, 3)});
    EXPECT_EQ(marker_row(rows.size(), rows.size(), true, rows.at()), 0u);
    EXPECT_EQ(marker_row(rows.size(), 0, true, rows.at()), 2u);
    EXPECT_EQ(marker_row(rows.size(), 2, true, rows.at()), std::nullopt);
    EXPECT_EQ(marker_row(rows.size(), 3, false, rows.at()), 2u);
    EXPECT_EQ(marker_row(rows.size(), 2, false, rows.at()), 0u);
    EXPECT_EQ(marker_row(rows.size(), 0, false, rows.at()), std::nullopt);
    EXPECT_EQ(marker_row(rows.size(), rows.size(), false, rows.at()), 2u);
}

} // namespace
} // namespace tvr
