#include "core/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tvr {
namespace {

Frame can(std::uint32_t id, std::uint8_t length, std::uint16_t flags = 0, std::uint8_t bus = 0)
{
    Frame f{};
    f.id = id;
    f.length = length;
    f.flags = flags;
    f.bus = bus;
    return f;
}

std::string failure(const Frame& f)
{
    try {
        validate(f);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Validate, RulesInOrder)
{
    struct Case {
        Frame frame;
        const char* expected; // empty: valid
    };
    const Case cases[] = {
        {can(0x7FF, 8), ""},
        {can(0x800, 8), "CAN ID requires an explicit extended flag"},
        {can(0x123, 8, Extended), ""},
        {can(0x1FFFFFFF, 8, Extended), ""},
        {can(0x20000000, 8, Extended), "Invalid capture frame"}, // id beyond 29 bits
        {can(1, 8, 0, 3), ""},                                   // a trace's bus 3
        {can(1, 8, 0, 63), ""},                                  // channel 64
        {can(1, 8, 0, 64), "Invalid capture frame"},             // beyond channel 64
        {can(1, 65, FD), "Invalid capture frame"},               // length beyond 64
        {can(1, 8, 0x0180), ""},                                 // reserved bits pass
        {can(1, 8, 0x0200), "Invalid capture frame"},
        {can(1, 8, RTR), ""}, // remote request carries the requested length
        {can(1, 8, FD | RTR), "CAN FD cannot be RTR"},
        {can(1, 0, FD), ""},
        {can(1, 12, FD | BRS | ESI), ""},
        {can(1, 64, FD), ""},
        {can(1, 9, FD), "Invalid CAN FD payload length"},
        {can(1, 63, FD), "Invalid CAN FD payload length"},
        {can(1, 9), "Invalid classic CAN flags/length"},
        {can(1, 8, BRS), "Invalid classic CAN flags/length"},
        {can(1, 8, ESI), "Invalid classic CAN flags/length"},
        {can(0x23, 8, LIN, 1), ""},
        {can(0x23, 8, LIN | Tx, 0), ""},
        {can(0x23, 8, LIN, 2), "Invalid LIN frame"},
        {can(0x23, 8, LIN, 5), "Invalid LIN frame"},
        {can(64, 8, LIN), "Invalid LIN frame"},
        {can(1, 9, LIN), "Invalid LIN frame"},
        {can(1, 8, LIN | Extended), "Invalid LIN frame"},
        {can(1, 8, LIN | 0x0200), "Invalid capture frame"}, // rule 1 comes first
        {can(0x800, 65), "Invalid capture frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "id 0x" << std::hex << c.frame.id << " len " << std::dec << int(c.frame.length)
                     << " flags 0x" << std::hex << c.frame.flags << " bus " << int(c.frame.bus));
        EXPECT_EQ(failure(c.frame), c.expected);
    }
}

TEST(MessageKeys, DefinitionIdSeparatesKinds)
{
    EXPECT_EQ(definition_id(can(0x123, 0)), 0x123u);
    EXPECT_EQ(definition_id(can(0x123, 0, Extended)), 0x80000123u);
    EXPECT_EQ(definition_id(can(0x23, 0, LIN)), 0x40000023u);
    // Bus first, then standard < LIN < extended.
    EXPECT_LT(message_key(can(0x7FF, 0, 0, 0)), message_key(can(0x01, 0, LIN, 0)));
    EXPECT_LT(message_key(can(0x01, 0, LIN, 0)), message_key(can(0x00, 0, Extended, 0)));
    EXPECT_LT(message_key(can(0x00, 0, Extended, 0)), message_key(can(0x000, 0, 0, 1)));
}

TEST(Timeline, ExtendsTheDeviceCounter)
{
    struct Case {
        std::uint32_t first, second;
        std::uint64_t second_time;
    };
    const Case cases[] = {
        {0xFFFFFFF0u, 0x00000010u, 32}, // wrap
        {100, 100, 0},                  // equal ticks, equal times
        {0xFFFFFF00u, 0x00000100u, 512},
        {0, 0x7FFFFFFFu, 0x7FFFFFFFu}, // largest forward step
    };
    for (const auto& c : cases) {
        Timeline t;
        Frame a{}, b{};
        a.raw_tick = c.first;
        b.raw_tick = c.second;
        t.append(a);
        t.append(b);
        EXPECT_EQ(a.time, 0u) << "first frame always starts at 0";
        EXPECT_EQ(b.time, c.second_time);
    }
}

TEST(Timeline, BackwardsStepThrowsAndChangesNothing)
{
    for (std::uint32_t second : {99u, 100u + 0x80000000u}) {
        Timeline t;
        Frame a{}, b{};
        a.raw_tick = 100;
        b.raw_tick = second;
        b.time = 77;
        t.append(a);
        try {
            t.append(b);
            FAIL() << "expected a throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "Device timestamp moved backwards; start a new capture after a device reset");
        }
        EXPECT_EQ(t.last_raw, 100u);
        EXPECT_EQ(t.elapsed, 0u);
        EXPECT_EQ(b.time, 77u);
    }
}

} // namespace
} // namespace tvr
