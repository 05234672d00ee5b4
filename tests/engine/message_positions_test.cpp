// A frame's Count, Rate and Period as they stood when it arrived: from the retained frames of its
// message, through trims and clears, beside the store's own statistics.
#include "engine/message_positions.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvr {
namespace {

constexpr unsigned hz = 1000;

Frame frame_at(std::uint32_t id, std::uint64_t time)
{
    Frame f{};
    f.id = id;
    f.length = 1;
    f.time = time;
    return f;
}

struct Figures {
    std::uint64_t count = 0;
    double rate = 0;
    double period = 0;
    double jitter = 0;
};

Figures at(const MessagePositions& positions, std::size_t index)
{
    FrameStats stats;
    Figures f;
    EXPECT_TRUE(positions.at(index, stats, f.count)) << index;
    f.rate = stats.rate(stats.latest_time(), hz);
    f.period = stats.period(hz);
    f.jitter = stats.jitter(hz);
    return f;
}

TEST(MessagePositions, FiguresAsTheyStoodAtEachFrame)
{
    FrameStore store;
    MessagePositions positions(store);
    // 0x100 every 10 ms, 0x200 every 40 ms between them; 0x100 slows to every 20 ms from frame 50 on.
    std::vector<Frame> frames;
    std::uint64_t t = 0;
    for (int i = 0; i < 100; ++i) {
        frames.push_back(frame_at(0x100, t));
        if (i % 4 == 0)
            frames.push_back(frame_at(0x200, t + 5));
        t += i < 50 ? 10 : 20;
    }
    store.append(std::span(frames).first(60));
    store.append(std::span(frames).subspan(60));
    auto index_of = [&](std::uint32_t id, std::uint64_t nth) {
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < store.size(); ++i)
            if (store[i].id == id && ++seen == nth)
                return i;
        return store.size();
    };

    const Figures first = at(positions, 0);
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(first.rate, 0); // no interval yet
    const Figures tenth = at(positions, index_of(0x100, 10));
    EXPECT_EQ(tenth.count, 10u);
    EXPECT_DOUBLE_EQ(tenth.rate, 100);
    EXPECT_DOUBLE_EQ(tenth.period, 10);
    EXPECT_EQ(tenth.jitter, 0);
    // The window of 32 intervals after the change holds 12 of 10 ms and 20 of 20 ms.
    const Figures later = at(positions, index_of(0x100, 71));
    EXPECT_EQ(later.count, 71u);
    EXPECT_DOUBLE_EQ(later.period, (12 * 10 + 20 * 20) / 32.0);
    EXPECT_DOUBLE_EQ(later.jitter, 10);
    EXPECT_EQ(at(positions, index_of(0x200, 3)).count, 3u);
    EXPECT_DOUBLE_EQ(at(positions, index_of(0x200, 3)).period, 40);

    // The newest frame of each message agrees with the store's statistics.
    for (const auto& [key, stats] : store.stats()) {
        const Figures newest = at(positions, stats.latest_index());
        EXPECT_EQ(newest.count, stats.count());
        EXPECT_DOUBLE_EQ(newest.rate, stats.rate(stats.latest_time(), hz));
        EXPECT_DOUBLE_EQ(newest.period, stats.period(hz));
        EXPECT_DOUBLE_EQ(newest.jitter, stats.jitter(hz));
    }

    // After a trim the counts go on from the frames dropped; indices move down with the store.
    const std::size_t seventy_first = index_of(0x100, 71);
    store.drop_oldest(30);
    const Figures moved = at(positions, seventy_first - 30);
    EXPECT_EQ(moved.count, 71u);
    EXPECT_DOUBLE_EQ(moved.period, later.period);
    FrameStats unused;
    std::uint64_t count = 0;
    EXPECT_FALSE(positions.at(store.size(), unused, count));
    // The oldest retained frame of a message has only what is retained before it: no interval.
    EXPECT_EQ(at(positions, 0).rate, 0);
    EXPECT_GT(at(positions, 0).count, 1u);

    const std::uint64_t generation = positions.generation();
    store.clear();
    EXPECT_NE(positions.generation(), generation);
    EXPECT_FALSE(positions.at(0, unused, count));
    store.append(std::span(frames).first(3));
    EXPECT_EQ(at(positions, 2).count, 2u); // 0x100, 0x200, 0x100
}

TEST(MessagePositions, FollowsAStoreThatHeldFramesAlready)
{
    FrameStore store;
    const std::vector<Frame> frames = {frame_at(1, 0), frame_at(1, 4), frame_at(1, 6)};
    store.append(frames);
    MessagePositions positions(store);
    EXPECT_EQ(at(positions, 2).count, 3u);
    EXPECT_DOUBLE_EQ(at(positions, 2).period, 3);
    ChunkedList<Frame> opened;
    opened.push_back(frame_at(7, 100));
    opened.push_back(frame_at(7, 110));
    store.adopt(std::move(opened), {});
    EXPECT_EQ(at(positions, 1).count, 2u);
    EXPECT_DOUBLE_EQ(at(positions, 1).rate, 100);
}

TEST(MessagePositions, LetGoWhileNotWantedAndReadAfreshWhenAsked)
{
    FrameStore store;
    bool wanted = false;
    MessagePositions positions(store, [&wanted] { return wanted; });
    std::vector<Frame> frames;
    for (std::uint64_t i = 0; i < 40; ++i)
        frames.push_back(frame_at(i % 2 == 0 ? 1 : 2, i * 5));
    store.append(frames);
    store.drop_oldest(10); // 5 of each message gone while nobody looked
    EXPECT_EQ(at(positions, 0).count, 6u);
    EXPECT_DOUBLE_EQ(at(positions, 2).period, 10);
    wanted = true;
    const std::vector<Frame> more = {frame_at(1, 200), frame_at(1, 210)};
    store.append(more);
    store.drop_oldest(2);
    EXPECT_EQ(at(positions, store.size() - 1).count, 22u);
    EXPECT_DOUBLE_EQ(at(positions, store.size() - 1).rate, 100);
    EXPECT_EQ(at(positions, 0).count, 7u);
}

} // namespace
} // namespace tvr
