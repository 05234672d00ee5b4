#include "core/filter.h"
#include "core/frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tvr {
namespace {

constexpr const char* wrong_length = "Use 1..8 hex digits per ID, with ? wildcards; separate IDs with commas";
constexpr const char* wrong_digit = "Invalid ID filter: use hexadecimal digits or ?";
constexpr const char* too_wide = "CAN ID exceeds 29 bits";

std::string failure(std::string_view text)
{
    try {
        patterns(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

Frame frame(std::uint32_t id, std::uint16_t flags = 0, std::uint8_t bus = 0)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.bus = bus;
    return f;
}

TEST(Patterns, CanonicalText)
{
    struct Case {
        std::string_view text;
        std::u16string_view canonical;
    };
    const Case cases[] = {
        {"0x60?, 123;7FF", u"0x60?, 0x123, 0x7FF"},
        {"000", u"0x0"},
        {"00?", u"0x?"},
        {"????????", u"0x????????"},
        {"1???????", u"0x1???????"},
        {"0x0", u"0x0"},
        {"0X12345678", u"0x12345678"},
        {"1FFFFFFF", u"0x1FFFFFFF"},
        {"abc\tDef\r\n0x?0", u"0xABC, 0xDEF, 0x?0"},
        {"?000", u"0x?000"},
        {"", u""},
        {" ,; ,\t\n", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern_text(patterns(c.text)), c.canonical) << c.text;
    }
}

TEST(Patterns, FailureTexts)
{
    struct Case {
        std::string_view text;
        const char* message;
    };
    const Case cases[] = {
        {"2???????", too_wide},
        {"0x20000000", too_wide},
        {"0x", wrong_digit}, // a bare prefix is read as digits
        {"0X", wrong_digit},
        {"10x5", wrong_digit}, // x inside a token
        {"12G", wrong_digit},
        {"12-3", "A range runs from the lower ID to the higher one, for example 600-605"},
        {"123456789", wrong_length},
        {"0x123456789", wrong_length},
        {"0x1, 12G", wrong_digit},      // a later token fails the whole list
        {"12G 123456789", wrong_digit}, // the first failing token decides
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(c.text), c.message) << c.text;
    }
}

TEST(Patterns, ValueAndMask)
{
    const auto list = patterns("60?, ?, 0x1???????");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (Pattern{0x600, 0xFFFFFFF0}));
    EXPECT_EQ(list[1], (Pattern{0x0, 0xFFFFFFF0}));
    EXPECT_EQ(list[2], (Pattern{0x10000000, 0xF0000000}));
}

TEST(Patterns, LeftOutDigitsAreFixedZeros)
{
    const Pattern p = patterns("60?")[0];
    EXPECT_TRUE(p.matches(0x600));
    EXPECT_TRUE(p.matches(0x60F));
    EXPECT_FALSE(p.matches(0x610));
    EXPECT_FALSE(p.matches(0x1600));
    const Pattern any = patterns("????????")[0];
    EXPECT_TRUE(any.matches(0));
    EXPECT_TRUE(any.matches(0x1FFFFFFF));
}

TEST(PatternBoxText, RejectsCodeUnitsAboveAscii)
{
    EXPECT_EQ(pattern_box_text(u"0x60?, 7FF"), "0x60?, 7FF");
    EXPECT_EQ(pattern_box_text(u""), "");
    // U+0130 would become '0' and U+0141 'A' if cut to 8 bits; U+00E9 is above ASCII too.
    for (std::u16string_view box : {u"1\u0130", u"\u0141", u"12\u00e9", u"0x1, \u0130"}) {
        try {
            pattern_box_text(box);
            ADD_FAILURE() << "accepted a non-ASCII code unit";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), wrong_digit);
        }
    }
}

TEST(Filter, MatchesInOrderOfConditions)
{
    Filter include123;
    include123.include = patterns("123");
    Filter exclude7xx;
    exclude7xx.exclude = patterns("0x7??");
    Filter can_only;
    can_only.lin = 0;
    can_only.include = patterns("23");
    Filter lin_only;
    lin_only.lin = 1;
    lin_only.include = patterns("123, 23");
    Filter bus1;
    bus1.bus = 1;
    Filter both;
    both.include = patterns("1??");
    both.exclude = patterns("12?");

    struct Case {
        const Filter* filter;
        Frame frame;
        bool matches;
    };
    const Case cases[] = {
        {&include123, frame(0x123), true},
        {&include123, frame(0x123, Extended), true},
        {&include123, frame(0x23, LIN), false},
        {&include123, frame(0x124), false},
        {&exclude7xx, frame(0x6FF), true},
        {&exclude7xx, frame(0x700), false},
        {&exclude7xx, frame(0x7FF, Extended), false},
        {&exclude7xx, frame(0x1700, Extended), true},
        {&can_only, frame(0x23), true},
        {&can_only, frame(0x23, LIN), false},
        {&lin_only, frame(0x23, LIN), true},
        {&lin_only, frame(0x123), false},
        {&bus1, frame(0x10, 0, 1), true},
        {&bus1, frame(0x10, 0, 0), false},
        {&bus1, frame(0x10, LIN, 1), true},
        {&both, frame(0x130), true},
        {&both, frame(0x125), false},
        {&both, frame(0x230), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter->matches(c.frame), c.matches)
            << "id " << std::hex << c.frame.id << " flags " << c.frame.flags << " bus " << int(c.frame.bus);
    }
    EXPECT_TRUE(Filter{}.matches(frame(0x1FFFFFFF, Extended, 2)));
}

} // namespace
} // namespace tvr

namespace tvr {
namespace {

TEST(PatternRanges, MatchBothEndsAndAreWrittenBackAsRanges)
{
    const auto list = patterns("600-605, 0x7F0-0x7F0 ;123");
    ASSERT_EQ(list.size(), 3u);
    for (std::uint32_t id : {0x600u, 0x603u, 0x605u, 0x7F0u, 0x123u})
        EXPECT_TRUE(list[0].matches(id) || list[1].matches(id) || list[2].matches(id)) << id;
    EXPECT_FALSE(list[0].matches(0x5FF));
    EXPECT_FALSE(list[0].matches(0x606));
    EXPECT_EQ(pattern_text(list), u"0x600-0x605, 0x7F0-0x7F0, 0x123");
    // The canonical text reads back as the same patterns.
    EXPECT_EQ(patterns("0x600-0x605, 0x7F0-0x7F0, 0x123"), list);
    Filter f;
    f.exclude = patterns("601-604");
    EXPECT_TRUE(f.matches(frame(0x600)));
    EXPECT_FALSE(f.matches(frame(0x602)));
}

TEST(PatternRanges, ErrorsNameTheTokenAtFault)
{
    struct Case {
        std::string_view text;
        std::string_view reason;
        std::string_view token;
    };
    const Case cases[] = {
        {"600, 605-600", "A range runs from the lower ID to the higher one, for example 600-605", "605-600"},
        {"60?-605", wrong_digit, "60?-605"},
        {"600-", wrong_length, "600-"},
        {"-5", wrong_digit, "-5"},
        {"123 0x6G0", wrong_digit, "0x6G0"},
        {"123456789", wrong_length, "123456789"},
        {"600-20000000", too_wide, "600-20000000"},
    };
    for (const Case& c : cases) {
        try {
            patterns(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const PatternError& e) {
            EXPECT_EQ(std::string_view(e.what()), c.reason) << c.text;
            EXPECT_EQ(e.token(), c.token) << c.text;
        }
    }
}

} // namespace
} // namespace tvr
