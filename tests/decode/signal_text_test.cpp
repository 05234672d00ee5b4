// What the window shows of decoded signals: value texts, frame details, the smallest and largest
// values seen, and message names in the filter boxes.
#include "decode/dbc_reader.h"
#include "decode/signal_text.h"
#include "decode/signal_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tvr {
namespace {

std::shared_ptr<const Database> small()
{
    return std::make_shared<Database>(read_dbc("BO_ 291 Engine: 3 X\n"
                                               " SG_ Speed : 0|16@1+ (0.5,0) [0|0] \"km/h\" X\n"
                                               " SG_ Gear : 16|2@1+ (1,0) [0|3] \"\" X\n"
                                               " SG_ Tail : 18|6@1+ (1,0) [0|3] \"\" X\n"
                                               "BO_ 2566844672 Ext_Message: 8 X\n"
                                               "VAL_ 291 Gear 0 \"Park\" 3 \"Drive\";\n",
                                               "small.dbc"));
}

Frame frame(std::uint32_t id, std::vector<std::uint8_t> bytes)
{
    Frame f{};
    f.id = id;
    f.length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

TEST(SignalText, ValuesAndDetails)
{
    Decoder d;
    d.add(small());
    EXPECT_EQ(short_number(-7.22 + 1348 * 0.005), "-0.48");
    EXPECT_EQ(short_number(1e20), "1e+20");
    EXPECT_EQ(signal_details_text(d, frame(291, {0x10, 0x27, 0x03})), "Engine (small.dbc)\n"
                                                                      "  Speed = 5000 km/h (raw 10000)\n"
                                                                      "  Gear = Drive (raw 3, value 3)\n"
                                                                      "  Tail = 0 (raw 0)\n");
    EXPECT_EQ(signal_details_text(d, frame(291, {0x10, 0x27})),
              "Engine (small.dbc)\n"
              "  Speed = 5000 km/h (raw 10000)\n"
              "  Gear = not in frame: frame 2 bytes, signal needs 3\n"
              "  Tail = not in frame: frame 2 bytes, signal needs 3\n");
    EXPECT_EQ(signal_details_text(d, frame(292, {})), "");
}

TEST(SignalText, MessageNamesInTheFilterBoxes)
{
    Decoder d;
    d.add(small());
    std::vector<std::pair<std::string, std::string>> names;
    EXPECT_EQ(names_to_patterns("Engine, 7FF;Ext_Message  60?", d, &names), "0x123, 7FF;0x18FEF100  60?");
    EXPECT_EQ(names_to_patterns("engine", d), "engine"); // names are matched exactly
    // The canonical text the filter gives back shows the names again.
    EXPECT_EQ(names_back("0x123, 0x7FF, 0x18FEF100, 0x60?", names), "Engine, 0x7FF, Ext_Message, 0x60?");
}

TEST(SignalText, ClosestMessageNameForATypingSlip)
{
    Decoder d;
    d.add(small());
    const std::pair<const char*, const char*> cases[] = {
        {"engine", "Engine"},          // the other case: names are matched exactly
        {"Engnie", "Engine"},          // two letters swapped
        {"Engin", "Engine"},           // one missing
        {"Ext_Mesage", "Ext_Message"}, // one missing in a longer name
        {"EXT_MESSAGES", "Ext_Message"},
        {"Eng", ""},     // too short to be a slip of Engine
        {"Gearbox", ""}, // nothing like it
        {"Engine", "Engine"},
    };
    for (const auto& [word, closest] : cases)
        EXPECT_EQ(closest_message_name(word, d), closest) << word;
    EXPECT_EQ(closest_message_name("Engnie", Decoder{}), "");
}

TEST(SignalWatch, SmallestAndLargestOfTheWatchedMessagesOnly)
{
    Decoder d;
    d.add(small());
    SignalWatch w;
    const MessageKey key{0, 291};
    const std::vector<Frame> frames = {frame(291, {4, 0, 3}), frame(291, {2, 0, 0}), frame(291, {8, 0}),
                                       frame(300, {1, 1, 1})};
    w.feed(d, frames);
    EXPECT_EQ(w.range(key, 0), nullptr); // not watched yet
    w.watch(key);
    w.feed_message(d, key, frames);
    ASSERT_TRUE(w.range(key, 0));
    EXPECT_EQ(w.range(key, 0)->minimum, 1);
    EXPECT_EQ(w.range(key, 0)->maximum, 4);
    EXPECT_EQ(w.range(key, 1)->minimum, 0); // the 2-byte frame does not hold Gear
    EXPECT_EQ(w.range(key, 1)->maximum, 3);
    w.feed(d, std::vector<Frame>{frame(291, {0xFF, 0xFF, 1})});
    EXPECT_EQ(w.range(key, 0)->maximum, 32767.5);
    w.clear_values();
    EXPECT_EQ(w.range(key, 0), nullptr);
    EXPECT_TRUE(w.watched(key));
}

// The values kept of a watched message's newest frame are what decoding that frame gives, signal by
// signal, multiplexed or not, and they are offered only for a frame with the same payload.
TEST(SignalWatch, NewestFrameValuesAreTheDecodedOnesOfThatPayloadOnly)
{
    Decoder d;
    d.add(std::make_shared<Database>(read_dbc("BO_ 512 Mux: 8 X\n"
                                              " SG_ Mode M : 0|4@1+ (1,0) [0|0] \"\" X\n"
                                              " SG_ Temp m0 : 8|16@1- (0.1,-40) [0|0] \"\" X\n"
                                              " SG_ Level m1 : 8|8@1+ (1,0) [0|0] \"\" X\n"
                                              " SG_ Deep m1 : 48|16@1+ (1,0) [0|0] \"\" X\n"
                                              " SG_ Count : 32|12@1+ (1,0) [0|0] \"\" X\n",
                                              "mux.dbc")));
    SignalWatch w;
    const MessageKey key{0, 512};
    w.watch(key);
    std::uint32_t seed = 1;
    for (int n = 0; n < 200; ++n) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(1 + n % 8)); // short frames too
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        bytes[0] = static_cast<std::uint8_t>(bytes[0] % 3); // modes 0, 1 and one that selects nothing
        const Frame f = frame(512, bytes);
        w.feed(d, std::vector<Frame>{f});
        const DecodedMessage& m = *d.find(f);
        for (std::size_t i = 0; i < m.message->signal_list.size(); ++i) {
            const NewestSignal got = w.newest(f, m, i);
            ASSERT_TRUE(got.known) << n << " " << i;
            const std::optional<DecodedSignal> want = Decoder::decode_signal(m, i, f);
            if (!m.entries[m.entry_of[i]].field.fits(f.length)) {
                // Too short: the window says so before it asks for a value.
                EXPECT_TRUE(!got.value || !got.value->in_frame) << n << " " << i;
                continue;
            }
            ASSERT_EQ(got.value != nullptr, want.has_value()) << n << " " << i;
            if (want) {
                EXPECT_EQ(got.value->signal, want->signal);
                EXPECT_EQ(got.value->bits, want->bits);
                EXPECT_EQ(got.value->value, want->value);
            }
        }
        Frame other = f;
        other.data[0] ^= 0x10;
        EXPECT_FALSE(w.newest(other, m, 0).known); // another payload is decoded afresh
        Frame longer = f;
        ++longer.length;
        EXPECT_FALSE(w.newest(longer, m, 0).known);
    }
    const Frame f = frame(512, {1, 2, 3, 4, 5, 6, 7, 8});
    w.feed(d, std::vector<Frame>{f});
    const DecodedMessage& m = *d.find(f);
    EXPECT_TRUE(w.newest(f, m, 0).known);
    w.clear_values();
    EXPECT_FALSE(w.newest(f, m, 0).known);
    w.feed(d, std::vector<Frame>{f});
    w.unwatch(key);
    EXPECT_FALSE(w.newest(f, m, 0).known);
}

} // namespace
} // namespace tvr
