/*
 * Checks trigger conditions compiled from text against frames, marks, losses and the passing of
 * time. A table of scripted inputs fixes what each kind of term answers, with clones of one
 * compiled condition run through the same steps. A random run of frames then compares the batch
 * calls with frame-by-frame answers, which only works while both conditions have seen exactly the
 * same frames. The last test checks that names which cannot be resolved are reported at their
 * column in the text.
 */
#include "trigger/condition.h"
#include "trigger_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

namespace tvr {
namespace {

using namespace trigger_test;

// One input and what the condition answers after it.
struct Step {
    // The underscore keeps the enumerator apart from the type Frame, which the next member needs.
    enum Kind { Frame_, Mark, Loss, At, Arm } kind;
    Frame frame{};
    std::uint64_t time = 0;
    unsigned number = 0;
    // For an Arm step this is not compared with anything, as arm gives no answer.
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
// Starts the time of "after" anew from here, in the middle of a case.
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
        // The steps share one condition, so their order matters: compared values, the last gear
        // and the arming time carry over. With "after 2s" armed at 1000 the term holds from 1000 +
        // 2 * 1000 = 3000; armed again at 3500 it would hold from 5500, so 4000 answers false.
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
        // The prototype itself is never fed; only its clones are.
        const auto prototype = condition_from_text(c.text, decoder());
        // Clones start fresh, whatever the one they are made from went through.
        for (int round = 0; round < 2; ++round) {
            auto condition = prototype->clone();
            // Ticks per second, the wall time of tick 0, and the zone's offset in seconds: 7200
            // puts tick 0 at 21:59:58 local time.
            condition->set_clock(1000, start_ns, 7200);
            // Cases without an Arm step count from tick 0.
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
                    // Makes the comparison below pass, since there is no answer to check.
                    got = s.holds;
                    break;
                }
                EXPECT_EQ(got, s.holds) << "step " << n;
                ++n;
            }
        }
    }
}

// The batch calls the recording makes answer as frame by frame does, whatever the batches' sizes:
// quiet stretches skipped, only the last answer worked out by take, unchanged payloads not decoded.
TEST(Condition, BatchesAnswerAsFramesOneByOne)
{
    // The texts mix terms that remember something (compares, changed, after) with terms that look
    // at the current frame alone, so a batch that skips a frame wrongly shows up in a later
    // answer.
    const char* texts[] = {
        "EngineData.EngineSpeed > 3000 or changed(Other.Coolant)",
        "GearPosition == Reverse and not id 0x123",
        "changed(GearPosition) or error or id 0x7?? data ?? 05",
        "after 0.05s and Other.Coolant > 0",
        "time >= 22:00:00 or id 0x123",
    };
    // The first frame of a message is decoded whatever its bits, in a clone too: nothing came before.
    auto cold = condition_from_text("Other.Coolant <= -40", decoder());
    // All-zero bytes are the hard case: compared with a zeroed buffer they would look like an
    // unchanged payload and never be decoded.
    EXPECT_TRUE(cold->frame(can(0x200, 1, {0, 0, 0})));
    // The clone is made after the original has seen this same payload, and must still decode it
    // for itself.
    EXPECT_TRUE(cold->clone()->frame(can(0x200, 1, {0, 0, 0})));

    // The fixed seed lets a failing run be repeated.
    std::mt19937 random(24);
    std::vector<Frame> frames;
    std::uint64_t time = 0;
    for (int i = 0; i < 3000; ++i) {
        // Steps of 0 to 3 ticks let frames share a time. They average 1.5, so 3000 frames end near
        // tick 4500, past tick 4000 where the "time" term turns true.
        time += random() % 4;
        // Of eight kinds, two are engine frames with speeds from 2990 to 3009, on both sides of
        // the 3000 in the first text.
        const unsigned kind = random() % 8;
        std::uint8_t bytes[8];
        // About two bytes in three are 1, so payloads often repeat and the path for unchanged ones
        // is taken.
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 1);
        if (kind == 0)
            frames.push_back(lin(5, time, random() % 2 ? LinChecksum : 0));
        else if (kind < 3)
            frames.push_back(engine(time, 2990 + random() % 20, static_cast<std::uint8_t>(random() % 3)));
        else if (kind < 5)
            frames.push_back(can(0x200, time, {bytes[0], bytes[1], bytes[2], 0}));
        else if (kind == 5)
            frames.push_back(can(0x100, time, {bytes[0]})); // too short for the gear
        else
            frames.push_back(can(random() % 2 ? 0x123 : 0x705, time, {bytes[0], bytes[1]}));
    }
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto one = condition_from_text(text, decoder());
        auto batched = one->clone();
        // Both need the same clock and arming, or the time terms would differ for reasons that
        // have nothing to do with batching.
        for (auto* c : {one.get(), batched.get()}) {
            c->set_clock(1000, start_ns - 2'000'000'000, 7200); // 22:00 local at tick 4000
            c->arm(0);
        }
        // The reference: the answer after each frame, with every frame given singly.
        std::vector<bool> answers;
        for (const Frame& f : frames)
            answers.push_back(one->frame(f));
        std::size_t at = 0;
        while (at < frames.size()) {
            // Batches of 1 to 40 frames, cut short at the end of the list.
            const std::size_t n = std::min<std::size_t>(1 + random() % 40, frames.size() - at);
            const std::span<const Frame> batch(frames.data() + at, n);
            // 2 calls take, 1 calls until for a true answer and 0 calls until for a false one.
            const unsigned call = random() % 3;
            if (call == 2) {
                // take uses up the whole batch and answers for its last frame. A mismatch ends the
                // test, as later answers would say nothing new.
                ASSERT_EQ(batched->take(batch), answers[at + n - 1]) << "take at " << at;
                at += n;
                continue;
            }
            const bool wanted = call == 1;
            // The index of the first frame with the wanted answer, or n if the batch has none.
            std::size_t expected = 0;
            while (expected < n && answers[at + expected] != wanted)
                ++expected;
            ASSERT_EQ(batched->until(batch, wanted), expected) << "until at " << at;
            // until has also taken in the frame that gave the answer, so the next batch starts
            // after it. With n = 10, an index of 3 moves on by 4, and 10 (not found) moves on by
            // 10.
            at += std::min(expected + 1, n);
        }
    }
}

TEST(Condition, ResolvingErrorsPointAtTheName)
{
    // GearPosition resolves without its message, while EngineSpeed is in two messages and has to
    // be written with one.
    struct Case {
        const char* text;
        // Counted from 1, as a reader of the text would.
        std::uint32_t column;
        // Only a part of the error text, which may say more around it.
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
            // Reached only if nothing was thrown; without it a text that compiles would pass
            // unnoticed.
            ADD_FAILURE() << "compiled";
        } catch (const ExpressionError& e) {
            // The position in the error counts from 0: in "mark or Other.Gear == 1" the name
            // begins at 8, which is column 9.
            EXPECT_EQ(e.at().begin + 1, c.column) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Terms without signals need no database.
    EXPECT_NO_THROW(condition_from_text("id 1 or mark or loss or error or after 1s", nullptr));
}

} // namespace
} // namespace tvr
