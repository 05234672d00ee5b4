// Values print as the decimal of raw x factor + offset with the factor and offset the file wrote,
// not as every binary digit of the double.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/signal_csv.h"
#include "decode/signal_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace tvr {
namespace {

TEST(SignalValues, PrintAsTheDecimalsTheFileWrites)
{
    struct Case {
        const char* scaling; // "(factor,offset)" as written in the file
        bool is_signed;
        std::uint16_t raw; // 16 bits, little-endian in bytes 0..1
        const char* csv;
    };
    const Case cases[] = {
        {"(0.05,0)", false, 383, "19.15"},       // the double is 19.150000000000002
        {"(0.1,0)", false, 603, "60.3"},         // 60.300000000000004
        {"(0.1,-14.2)", false, 142, "0"},        // 1.4210854715202004e-14 as a double
        {"(0.01,-7.22)", false, 674, "-0.48"},   // below zero after the offset
        {"(1,-40)", true, 0xFFF6, "-50"},        // a signed raw value
        {"(0.0025,0)", true, 0xFFFF, "-0.0025"}, // leading zeros after the point
        {"(100,0.5)", false, 12, "1200.5"},      // a factor above one
        {"(1E3,0)", false, 7, "7000"},           // an exponent in the file
        {"(1.5e-1,+2)", false, 3, "2.45"},       // a sign and an exponent
        {"(0.12345678901234567890123,0)", false, 1,
         "0.12345678901234568"}, // more digits than 64 bits: the double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaling);
        const auto db = std::make_shared<Database>(read_dbc(std::string("BO_ 1 A: 2 X\n SG_ S : 0|16@1") +
                                                                (c.is_signed ? "-" : "+") + " " + c.scaling +
                                                                " [0|0] \"\" X\n",
                                                            "v.dbc"));
        Decoder d;
        d.add(db);
        Frame f{};
        f.id = 1;
        f.length = 2;
        f.data[0] = static_cast<std::uint8_t>(c.raw);
        f.data[1] = static_cast<std::uint8_t>(c.raw >> 8);
        std::vector<DecodedSignal> out;
        ASSERT_TRUE(d.decode(f, out));
        ASSERT_EQ(out.size(), 1u);
        std::string text;
        append_value(text, out[0]);
        EXPECT_EQ(text, c.csv);
        EXPECT_EQ(signal_number_text(out[0]).substr(0, 6), std::string(c.csv).substr(0, 6));
    }
}

TEST(SignalValues, DecimalArithmeticAtItsBounds)
{
    // 64 bits of mantissa or nothing: an overflow falls back rather than printing a wrong value.
    EXPECT_FALSE(scaled_decimal(INT64_MAX, {3, 0}, {0, 0}));
    EXPECT_FALSE(scaled_decimal(INT64_MIN, {1, 0}, {0, 0}));
    EXPECT_FALSE(scaled_decimal(1, {1, 0}, {1, -30})); // the offset 30 places below the product
    const auto sum = scaled_decimal(-3, {5, -1}, {15, -1});
    ASSERT_TRUE(sum);
    std::string text;
    EXPECT_TRUE(append_decimal(text, *sum));
    EXPECT_EQ(text, "0");
    text.clear();
    EXPECT_TRUE(append_decimal(text, {-12345, -7}));
    EXPECT_EQ(text, "-0.0012345");
    text.clear();
    EXPECT_FALSE(append_decimal(text, {1, 60})); // too long as plain digits
    EXPECT_EQ(text, "");
    EXPECT_FALSE(parse_decimal("1.2.3"));
    EXPECT_FALSE(parse_decimal("e5"));
    EXPECT_FALSE(parse_decimal("1e"));
}

} // namespace
} // namespace tvr
