#include "trigger/condition.h"
#include "trigger_test_util.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

using namespace trigger_test;

// One input and what the condition answers after it.
struct Step {
    enum Kind { Frame_, Mark, Loss, At, Arm } kind;
    Frame frame{};
    std::uint64_t time = 0;
    unsigned number = 0;
    bool holds = false;
};

Step frame(const Frame& f, bool holds)
{
    return {Step::Frame_, f, f.time, 0, holds};
}
Step mark(unsigned n, std::uint64_t time, bool holds)
{
    return {Step::Mark, {}, time, n, holds};
}
Step loss(std::uint64_t time, bool holds)
{
    return {Step::Loss, {}, time, 0, holds};
}
Step at(std::uint64_t time, bool holds)
{
    return {Step::At, {}, time, 0, holds};
}
Step arm(std::uint64_t time)
{
    return {Step::Arm, {}, time, 0, false};
}

// At 1000 ticks a second; tick 0 is 2027-01-03 19:59:58 UTC, 21:59:58 in a zone two hours ahead.
constexpr std::int64_t start_ns = 1'799'006'398'000'000'000;

TEST(Condition, EvaluatesEachKindOfTerm)
{
    struct Case {
        const char* text;
        std::vector<Step> steps;
    } cases[] = {
        {"id 0x123",
         {frame(can(0x123, 1, {}), true), frame(can(0x124, 2, {}), false), frame(can(0x123, 3, {}), true)}},
        {"id 60?, 700-702 on CAN1",
         {frame(can(0x60F, 1, {}, 1), true), frame(can(0x60F, 2, {}, 0), false),
          frame(can(0x702, 3, {}, 1), true), frame(can(0x703, 4, {}, 1), false),
          frame(lin(0x01, 5, 0, 1), false)}},
        {"id 0x10 data 01 ?? F?",
         {frame(can(0x10, 1, {1, 9, 0xF3, 4}), true), frame(can(0x10, 2, {1, 9, 0xE3}), false),
          frame(can(0x10, 3, {1, 9}), false), frame(can(0x10, 4, {2, 9, 0xF0}), false)}},
        {"error",
         {frame(lin(5, 1, LinChecksum), true), frame(lin(5, 2, 0), false), frame(lin(5, 3, 0xC0), false)}},
        {"error on LIN1", {frame(lin(5, 1, LinSync, 0), false), frame(lin(5, 2, LinSync, 1), true)}},
        {"loss", {frame(can(1, 1, {}), false), loss(2, true), at(3, false)}},
        {"mark 2", {mark(1, 1, false), mark(2, 2, true), frame(can(1, 3, {}), false), mark(3, 4, false)}},
        {"mark", {mark(3, 1, true), at(2, false)}},
        // A compare holds from a frame of its message on, until one that makes it false.
        {"EngineData.EngineSpeed > 3000",
         {frame(can(0x300, 1, {}), false), frame(engine(2, 3000.25), true), frame(can(0x300, 3, {}), true),
          frame(engine(4, 3000), false)}},
        {"GearPosition == Reverse", {frame(engine(1, 0, 0), false), frame(engine(2, 0, 1), true)}},
        {"GearPosition != \"Park\" and GearPosition < Drive",
         {frame(engine(1, 0, 0), false), frame(engine(2, 0, 2), true), frame(engine(3, 0, 3), false)}},
        {"Other.Coolant <= -40",
         {frame(can(0x200, 1, {0, 0, 1}), false), frame(can(0x200, 2, {0, 0, 0x80}), true)}},
        // The same signal name in another message is not this one.
        {"EngineData.EngineSpeed >= 100",
         {frame(can(0x200, 1, {0xFF, 0xFF}), false), frame(engine(2, 100), true)}},
        {"changed(GearPosition)",
         {frame(engine(1, 0, 1), false), frame(engine(2, 500, 1), false), frame(engine(3, 0, 2), true),
          frame(can(0x300, 4, {}), false), frame(engine(5, 0, 2), false)}},
        // Frames too short for the signal leave its value as it was.
        {"EngineData.EngineSpeed > 10", {frame(engine(1, 20), true), frame(can(0x100, 2, {}), true)}},
        {"after 2s",
         {arm(1000), at(2999, false), at(3000, true), frame(can(1, 3500, {}), true), arm(3500),
          at(4000, false)}},
        // 22:00:00 local is tick 2000.
        {"time >= 22:00",
         {at(0, false), at(1999, false), at(2000, true), frame(can(1, 86'400'000, {}), false)}},
        {"time == 22:00:01", {at(2999, false), at(3000, true), at(3999, true), at(4000, false)}},
        {"not mark", {at(1, true), mark(1, 2, false), at(3, true)}},
        {"mark 1 and EngineData.EngineSpeed > 100",
         {mark(1, 1, false), frame(engine(2, 200), false), mark(1, 3, true), frame(engine(4, 50), false),
          mark(1, 5, false)}},
        {"id 0x123 or (loss and not error)",
         {loss(1, true), frame(lin(1, 2, LinParity), false), frame(can(0x123, 3, {}), true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto prototype = condition_from_text(c.text, decoder());
        // Clones start fresh, whatever the one they are made from went through.
        for (int round = 0; round < 2; ++round) {
            auto condition = prototype->clone();
            condition->set_clock(1000, start_ns, 7200);
            condition->arm(0);
            std::size_t n = 0;
            for (const Step& s : c.steps) {
                bool got = false;
                switch (s.kind) {
                case Step::Frame_:
                    got = condition->frame(s.frame);
                    break;
                case Step::Mark:
                    got = condition->mark(s.number, s.time);
                    break;
                case Step::Loss:
                    got = condition->loss(s.time);
                    break;
                case Step::At:
                    got = condition->at(s.time);
                    break;
                case Step::Arm:
                    condition->arm(s.time);
                    got = s.holds;
                    break;
                }
                EXPECT_EQ(got, s.holds) << "step " << n;
                ++n;
            }
        }
    }
}

TEST(Condition, ResolvingErrorsPointAtTheName)
{
    struct Case {
        const char* text;
        std::uint32_t column;
        const char* reason;
        bool database = true;
    } cases[] = {
        {"EngineSped > 3", 1, "EngineSped is not a signal of the loaded databases"},
        {"EngineSpeed > 3", 1,
         "EngineSpeed is in messages EngineData and Other; write EngineData.EngineSpeed"},
        {"mark or Other.Gear == 1", 9, "Other.Gear is not a signal"},
        {"GearPosition == Revers", 17,
         "\"Revers\" is not a value text of GearPosition (Park, Reverse, Neutral, Drive)"},
        {"Other.Coolant == Hot", 18, "\"Hot\" is not a value text of Other.Coolant, which has none"},
        {"changed(Nothing)", 9, "Nothing is not a signal"},
        {"GearPosition > 1", 1, "no signal database is loaded for GearPosition", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            condition_from_text(c.text, c.database ? decoder() : nullptr);
            ADD_FAILURE() << "compiled";
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.at().begin + 1, c.column) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Terms without signals need no database.
    EXPECT_NO_THROW(condition_from_text("id 1 or mark or loss or error or after 1s", nullptr));
}

} // namespace
} // namespace tvr
