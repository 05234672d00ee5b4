// The retained frames read through the frame source interface: positions, times, marks and searches
// as the store holds them, also after a trim.
#include "engine/store_frames.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

Frame frame_at(std::uint32_t id, std::uint64_t time)
{
    Frame f{};
    f.id = id;
    f.length = 1;
    f.data[0] = static_cast<std::uint8_t>(time);
    f.time = time;
    return f;
}

TEST(StoreFrames, ReadsTheStoreAsItIs)
{
    FrameStore store;
    std::vector<Frame> frames;
    for (std::uint32_t i = 0; i < 100; ++i)
        frames.push_back(frame_at(0x100 + i % 4, i * 10));
    store.append(frames);
    store.add_marker(2);
    StoreFrames source(store, 4000);
    ASSERT_EQ(source.size(), 100u);
    EXPECT_EQ(source.at(37).time, 370u);
    EXPECT_EQ(source.position_at_time(371), 38u);
    EXPECT_EQ(source.position_at_time(5000), 100u);
    ASSERT_EQ(source.markers().size(), 1u);
    EXPECT_EQ(source.markers()[0].frame, 99u);
    EXPECT_EQ(source.messages().at(message_key(frames[1])).count, 25u);

    const KeyTest only = [](MessageKey key) { return key.second == 0x102; };
    EXPECT_EQ(source.scan(0, source.size(), true, &only,
                          [](std::uint64_t, const Frame& f) { return f.time < 500; }),
              std::optional<std::uint64_t>(50));
    EXPECT_EQ(source.scan(0, 50, false, &only, [](std::uint64_t, const Frame&) { return false; }),
              std::optional<std::uint64_t>(46));

    store.drop_oldest(40); // positions follow the store
    EXPECT_EQ(source.size(), 60u);
    EXPECT_EQ(source.at(0).time, 400u);
}

} // namespace
} // namespace tvr
