/*
 * Runs condition texts through parse_expression and checks the tree that comes out, the place and
 * wording of errors, and the limits on size, nesting and terms. shape() walks the node array from
 * the root index and prints it on one line, so a whole parse is compared with one string. The
 * error tests read the position from the thrown ExpressionError, and the caret test hands that
 * same exception to expression_error_text. The last test covers the separate parsers for
 * durations, sizes and times of day, whose result tests false on bad input instead of an exception
 * being thrown.
 */
#include "trigger/amounts.h"
#include "trigger/expression.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

// The tree as text, to compare parses at a glance: (and a b), (or ...), (not a), and one word per term.
std::string shape(const Expression& e, std::uint32_t index)
{
    // Nodes point to their operands by index; at() throws on an index outside the array, so a
    // broken link fails the test.
    const ExpressionNode& n = e.nodes.at(index);
    switch (n.kind) {
    case ExpressionNode::And:
        return "(and " + shape(e, n.left) + " " + shape(e, n.right) + ")";
    case ExpressionNode::Or:
        return "(or " + shape(e, n.left) + " " + shape(e, n.right) + ")";
    // The single operand sits in left; right is not read.
    case ExpressionNode::Not:
        return "(not " + shape(e, n.left) + ")";
    case ExpressionNode::Leaf:
        break;
    }
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, FrameTerm>) {
                // Counts the entries of the list, not the identifiers they cover: "60?, 700-70F"
                // gives id2.
                std::string s = "id" + std::to_string(t.ids.size());
                // A negative bus means there was no "on" clause, so bus 0 still prints, as in
                // id1@LIN0.
                if (t.on.bus >= 0)
                    s += std::string(t.on.lin ? "@LIN" : "@CAN") + std::to_string(t.on.bus);
                if (!t.data.empty())
                    s += "+" + std::to_string(t.data.size());
                return s;
            } else if constexpr (std::is_same_v<T, SignalTerm>) {
                std::string s = t.changed ? "changed:" : "";
                s += t.message.empty() ? t.signal : t.message + "." + t.signal;
                // = marks a value text and # a number, which keeps "a == b" (a=b) apart from "c <
                // 1" (c#1). The operator is left out: >, >=, != and < all print #.
                if (!t.changed)
                    s += t.by_label ? "=" + t.label : "#" + std::to_string(static_cast<long long>(t.number));
                return s;
            } else if constexpr (std::is_same_v<T, ErrorTerm>) {
                // Only the bus number is printed, not its kind: "error on LIN1" gives error@1.
                return t.on.bus >= 0 ? "error@" + std::to_string(t.on.bus) : "error";
            } else if constexpr (std::is_same_v<T, LossTerm>) {
                return "loss";
            } else if constexpr (std::is_same_v<T, MarkTerm>) {
                // A bare "mark" without a number comes out as mark0.
                return "mark" + std::to_string(t.number);
            } else if constexpr (std::is_same_v<T, TimeOfDayTerm>) {
                // Seconds since midnight: 06:30:15 is 6 * 3600 + 30 * 60 + 15 = 23415.
                return "time" + std::to_string(t.seconds);
            } else {
                // Printed in milliseconds, so that 500ms does not become 0. This branch also takes
                // any term type not named above, so a new one needs its own branch.
                return "after" + std::to_string(static_cast<long long>(t.seconds * 1000));
            }
        },
        n.term);
}

// Beyond precedence, the cases pin that keywords and bus names ignore case, that a quoted word is
// a signal name even if it spells a keyword ("time"), that = is accepted like ==, and that a chain
// of "or" groups to the left.
TEST(Expression, ParsesTheGrammar)
{
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {
        {"id 0x123", "id1"},
        {"ID 60?, 700-70F on can1", "id2@CAN1"},
        {"id 18FEF100 data ?? ?? 4?", "id1+3"},
        {"id 1 data DEAD??EF on LIN0", "id1@LIN0+4"},
        {"id 1 data ? 1F", "id1+2"},
        {"EngineSpeed > 3000 and GearPosition == Reverse", "(and EngineSpeed#3000 GearPosition=Reverse)"},
        {"EngineData.EngineSpeed>=-2", "EngineData.EngineSpeed#-2"},
        {"\"time\" != 0x10", "time#16"},
        {"GearPosition = \"Reverse gear\"", "GearPosition=Reverse gear"},
        // "and" binds tighter than "or"; "not" tighter than both.
        {"mark or loss and error", "(or mark0 (and loss error))"},
        {"(mark or loss) and not error on LIN1", "(and (or mark0 loss) (not error@1))"},
        {"not not mark 2", "(not (not mark2))"},
        {"changed( GearPosition )", "changed:GearPosition"},
        {"time >= 22:00 or time < 06:30:15", "(or time79200 time23415)"},
        {"after 10s or after 500ms or after 2m or after 1.5h",
         "(or (or (or after10000 after500) after120000) after5400000)"},
        {"a == b or c < 1 or d > 2", "(or (or a=b c#1) d#2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Expression e = parse_expression(c.text);
        // Entered through e.root and followed by index, so the order of the nodes in the array is
        // not checked.
        EXPECT_EQ(shape(e, e.root), c.shape);
    }
}

// An error at the end of the text has length 0 and lies one past the last character: "(mark or
// loss" has 13 characters, so its missing ) is reported at column 14.
TEST(Expression, ErrorsPointAtTheToken)
{
    struct Case {
        const char* text;
        std::uint32_t column; // from 1
        // In bytes, quotes included: the letter \xC3\xA9 is 2 long, and so is an empty pair of
        // quotes.
        std::uint32_t length;
        const char* reason; // a part of the reason
    } cases[] = {
        {"", 1, 0, "the condition is empty"},
        {"   ", 4, 0, "the condition is empty"},
        {"EngineSpeed >> 3000", 14, 1, "expected a number or a value text after EngineSpeed"},
        {"EngineSpeed 3000", 13, 4, "expected a comparison"},
        {"EngineSpeed !", 13, 1, "use != for not equal"},
        {"(mark or loss", 14, 0, "expected ) to close the ( at column 1, found the end"},
        {"mark or loss)", 13, 1, "this ) closes no ("},
        {"mark loss", 6, 4, "expected and, or or the end"},
        {"id", 3, 0, "expected an identifier"},
        {"id 0x1234567890", 4, 12, "Use 1..8 hex digits"},
        {"id 605-600", 4, 7, "A range runs from the lower ID"},
        {"id 0x123 on CAN3", 13, 4, "expected a bus"},
        {"id 0x123 data", 14, 0, "expected data bytes"},
        {"id 0x123 data 1G", 15, 2, "two hexadecimal digits"},
        {"id 0x123 data 123", 15, 3, "two hexadecimal digits"},
        {"mark 4", 6, 1, "mark takes 1, 2 or 3"},
        {"time > 25:00", 8, 5, "expected a time of day"},
        {"after 10 parsecs", 10, 7, "expected and, or or the end"},
        {"after ten", 7, 3, "expected a duration"},
        {"after 0s", 7, 2, "expected a duration"},
        {"changed GearPosition", 9, 12, "expected ( after changed"},
        {"changed(GearPosition", 21, 0, "expected ) after the signal name"},
        {"and > 3", 1, 3, "expected a condition"},
        {"mark or lost", 9, 4, "\"lost\" is not a condition; a signal is compared, as in lost > 0"},
        {"Engine-Speed > 3", 1, 12, "is not a signal name"},
        {"a.b.c > 3", 1, 5, "is not a signal name such as Message.Signal"},
        {"EngineSpeed > 3k", 15, 2, "\"3k\" is not a number"},
        {"EngineSpeed > \"3", 15, 2, "no closing quote"},
        {"EngineSpeed \xC3\xA9 3", 13, 2, "unexpected character \"\xC3\xA9\""},
        {"\"\" > 3", 1, 2, "a signal name in quotes is not empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_expression(c.text);
            // Reached only if nothing was thrown; ADD_FAILURE records that and lets the remaining
            // cases run.
            ADD_FAILURE() << "parsed";
        } catch (const ExpressionError& e) {
            // The position in the exception counts from 0, the table and the message from 1.
            EXPECT_EQ(e.at().begin + 1, c.column) << e.what();
            EXPECT_EQ(e.at().length, c.length) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // rfind from position 0 can match only at the very start, so the message must begin
            // with the column.
            EXPECT_EQ(std::string(e.what()).rfind("column " + std::to_string(c.column) + ": ", 0), 0u)
                << e.what();
        }
    }
}

TEST(Expression, LimitsOfSizeNestingAndTerms)
{
    EXPECT_THROW(parse_expression(std::string(expression_text_limit + 1, ' ')), ExpressionError);
    // As many parentheses as the limit are already refused; one pair fewer passes.
    std::string deep(expression_depth_limit, '(');
    deep += "mark" + std::string(expression_depth_limit, ')');
    EXPECT_THROW(parse_expression(deep), ExpressionError);
    deep =
        std::string(expression_depth_limit - 1, '(') + "mark" + std::string(expression_depth_limit - 1, ')');
    EXPECT_NO_THROW(parse_expression(deep));
    std::string many = "mark";
    // Counts from 1 because "mark" is the first term. The text ends up with exactly
    // expression_term_limit terms, which is still accepted; one more is not.
    for (std::size_t i = 1; i < expression_term_limit; ++i)
        many += " or loss";
    EXPECT_NO_THROW(parse_expression(many));
    EXPECT_THROW(parse_expression(many + " or error"), ExpressionError);
}

TEST(Expression, ErrorTextPutsACaretUnderTheToken)
{
    const std::string text = "Gear\xC3\xA9 == 1";
    try {
        parse_expression("mark or lost");
        FAIL();
    } catch (const ExpressionError& e) {
        // Ten blanks stand before the first caret: 2 of indent and 8 for "mark or ". The carets
        // then run for the length of the token.
        EXPECT_EQ(expression_error_text("mark or lost", e),
                  std::string(e.what()) + "\n  mark or lost\n          ^^^^");
    }
    try {
        // The error is for the last letter alone, not the whole word, so the caret stands after 2
        // blanks of indent and 4 for "Gear".
        parse_expression(text);
        FAIL();
    } catch (const ExpressionError& e) {
        // The caret counts characters: the two bytes of é are one column.
        EXPECT_EQ(expression_error_text(text, e), std::string(e.what()) + "\n  " + text + "\n      ^");
    }
}

TEST(Amounts, DurationsSizesAndTimesOfDay)
{
    EXPECT_EQ(parse_duration("10s"), 10.0);
    EXPECT_EQ(parse_duration("10"), 10.0);
    EXPECT_EQ(parse_duration("250ms"), 0.25);
    EXPECT_EQ(parse_duration("10m"), 600.0);
    EXPECT_EQ(parse_duration("10MIN"), 600.0);
    EXPECT_EQ(parse_duration("1.5h"), 5400.0);
    EXPECT_EQ(parse_duration("7d"), 604800.0);
    // Zero is refused unless the second argument allows it; the plain "0" is among the bad texts
    // below.
    EXPECT_EQ(parse_duration("0s", true), 0.0);
    // A blank before the unit is refused, and so are inf and nan, which common number conversions
    // accept, and 1e300s, although it fits a double.
    for (const char* bad : {"", "s", "0", "-1s", "10 s", "10x", "inf", "nan", "1e300s"})
        EXPECT_FALSE(parse_duration(bad)) << bad;

    // Units step by 1024 and ignore case: 1.5kB is 1.5 * 1024 = 1536. A number without a unit is
    // bytes.
    EXPECT_EQ(parse_size("20GB"), 20ull << 30);
    EXPECT_EQ(parse_size("512mb"), 512ull << 20);
    EXPECT_EQ(parse_size("1.5kB"), 1536u);
    EXPECT_EQ(parse_size("2TB"), 2ull << 40);
    EXPECT_EQ(parse_size("4096"), 4096u);
    for (const char* bad : {"", "GB", "0GB", "-1MB", "20 GB", "20PB", "1e30TB"})
        EXPECT_FALSE(parse_size(bad)) << bad;

    EXPECT_EQ(parse_time_of_day("00:00"), 0u);
    EXPECT_EQ(parse_time_of_day("23:59:59"), 86399u);
    // Each field needs two digits, which rules out 1:00 and 12:00:0; the others break a range
    // (24:00, 12:60, 12:00:60) or the separator.
    for (const char* bad : {"24:00", "12:60", "1:00", "12:00:60", "12-00", "12:00:0"})
        EXPECT_FALSE(parse_time_of_day(bad)) << bad;
}

} // namespace
} // namespace tvr
