// Decoding frames: real messages against values worked out by hand, multiplexing, frames too short
// for a signal, buses, and a round trip of random values through every signal of the real files.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace tvr {
namespace {

std::shared_ptr<const Database> load(const char* name)
{
    return std::make_shared<Database>(load_dbc(std::string(TVR_DECODE_DATA) + "/" + name));
}

Frame frame(std::uint32_t id, std::vector<std::uint8_t> bytes, std::uint8_t bus = 0, bool extended = false)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.length = static_cast<std::uint8_t>(bytes.size());
    f.flags = extended ? Extended : 0;
    std::copy(bytes.begin(), bytes.end(), f.data); // no memcpy: an empty vector may have no data
    return f;
}

const DecodedSignal* find(const std::vector<DecodedSignal>& out, std::string_view name)
{
    for (const DecodedSignal& s : out)
        if (s.signal->name == name)
            return &s;
    return nullptr;
}

TEST(Decoder, RealMessagesReadAsWorkedOutByHand)
{
    Decoder d;
    // Both the GM and the Toyota file define 560: the one added first decides.
    for (const char* f : {"gm_global_a_chassis.dbc", "toyota_prius_2010_pt.dbc", "vw_mqb.dbc"})
        d.add(load(f), std::nullopt);
    d.add(load("tesla_can.dbc"), 1); // bus 2 in ASC numbering; its identifiers overlap the others
    struct Case {
        Frame frame;
        const char* signal;
        double raw;
        double value;
        const char* label;
    };
    const Case cases[] = {
        // STEER_ANGLE 3|12@0-: bits 3..0 of byte 0, then byte 1: 0xFF4 is -12, times 1.5.
        {frame(37, {0x0F, 0xF4, 0, 0, 0x90, 0x64, 0, 0}), "STEER_ANGLE", -12, -18, nullptr},
        // STEER_FRACTION 39|4@0-: the high nibble of byte 4, 1001 is -7, times 0.1.
        {frame(37, {0x0F, 0xF4, 0, 0, 0x90, 0x64, 0, 0}), "STEER_FRACTION", -7, -7 * 0.1, nullptr},
        // STEER_RATE 35|12@0-: the low nibble of byte 4 (0), then byte 5 (0x64).
        {frame(37, {0x0F, 0xF4, 0, 0, 0x90, 0x64, 0, 0}), "STEER_RATE", 100, 100, nullptr},
        // Regen 1|10@0+: bits 1..0 of byte 0 (10), then byte 1 (0x81): 0x281.
        {frame(560, {0x02, 0x81, 0, 0, 0, 0}), "Regen", 641, 641, nullptr},
        // SteeringWheelChecksum 47|16@0+: bytes 5 and 6, the last of a 7-byte frame.
        {frame(823, {0, 0, 0, 0, 0x0C, 0xAB, 0xCD}), "SteeringWheelChecksum", 0xABCD, 0xABCD, nullptr},
        // RollingCounter 35|2@0+: bits 3..2 of byte 4.
        {frame(823, {0, 0, 0, 0, 0x0C, 0xAB, 0xCD}), "RollingCounter", 3, 3, nullptr},
        // ACC_Sollbeschleunigung_02 24|11@1+: byte 3, then bits 2..0 of byte 4: 0x544, times 0.005, -7.22.
        {frame(290, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), "ACC_Sollbeschleunigung_02", 1348,
         1348 * 0.005 - 7.22, nullptr},
        {frame(290, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), "ACC_Typ", 2, 2, "ACC_mit_StopAndGo"},
        // On bus 1 the Tesla file decides: DI_torqueDriver 0|13@1-, bit 12 set alone is -4096, "SNA".
        {frame(264, {0x00, 0x10, 0, 0, 0x18, 0xFC, 0xFA, 0}, 1), "DI_torqueDriver", -4096, -1024, "SNA"},
        {frame(264, {0x00, 0x10, 0, 0, 0x18, 0xFC, 0xFA, 0}, 1), "DI_motorRPM", -1000, -1000, nullptr},
        {frame(264, {0x00, 0x10, 0, 0, 0x18, 0xFC, 0xFA, 0}, 1), "DI_pedalPos", 250, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        std::vector<DecodedSignal> out;
        ASSERT_TRUE(d.decode(c.frame, out));
        const DecodedSignal* s = find(out, c.signal);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->in_frame);
        EXPECT_EQ(s->raw, c.raw);
        EXPECT_EQ(s->value, c.value);
        if (c.label)
            EXPECT_EQ(*s->label(), c.label);
        else
            EXPECT_EQ(s->label(), nullptr);
    }
    // Identifier 264 on bus 0 is the VW message, not Tesla's.
    EXPECT_EQ(d.find(frame(264, {}, 0))->message->name, "Fahrwerk_01");
    EXPECT_EQ(d.find(frame(264, {}, 1))->message->name, "DI_torque1");
    EXPECT_EQ(d.find(frame(264, {}, 0, true)), nullptr); // extended 264 is another message
    Frame lin = frame(37, {0, 0});
    lin.flags = LIN;
    EXPECT_EQ(d.find(lin), nullptr);
}

TEST(Decoder, SignalsPastTheFramesEndAreNotInFrame)
{
    Decoder d;
    d.add(load("gm_global_a_chassis.dbc"));
    std::vector<DecodedSignal> out;
    // FrictionBrakePressure 23|16@0+ needs bytes 2 and 3; a 3-byte frame holds only byte 2 of it.
    ASSERT_TRUE(d.decode(frame(368, {0xFF, 0xFF, 0xFF}), out));
    const DecodedSignal* p = find(out, "FrictionBrakePressure");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->in_frame);
    EXPECT_EQ(p->bits, 0u);
    out.clear();
    d.decode(frame(368, {0, 0, 0x12, 0x34}), out);
    EXPECT_TRUE(find(out, "FrictionBrakePressure")->in_frame);
    EXPECT_EQ(find(out, "FrictionBrakePressure")->raw, 0x1234);
    // A 6-byte frame of the 7-byte message: the checksum in bytes 5 and 6 is not in it.
    const DecodedMessage* m = d.find(frame(823, {}));
    const std::size_t checksum = 1;
    ASSERT_EQ(m->message->signal_list[checksum].name, "SteeringWheelChecksum");
    EXPECT_FALSE(Decoder::decode_signal(*m, checksum, frame(823, {0, 0, 0, 0, 0, 0xAB})));
    EXPECT_EQ(Decoder::decode_signal(*m, checksum, frame(823, {0, 0, 0, 0, 0, 0xAB, 0xCD}))->raw, 0xABCD);
}

std::vector<std::string> names(const std::vector<DecodedSignal>& out)
{
    std::vector<std::string> n;
    for (const DecodedSignal& s : out)
        n.push_back(s.signal->name);
    return n;
}

TEST(Decoder, OnlyTheSignalsTheMultiplexorsSelect)
{
    Decoder d;
    d.add(load("tesla_can.dbc"));
    std::vector<DecodedSignal> out;
    d.decode(frame(1006, {0, 0, 0, 0, 0, 0, 0, 0}), out);
    EXPECT_EQ(out.size(), 20u); // the index and its 19 signals for 0
    out.clear();
    d.decode(frame(1006, {1, 0, 0, 0, 0, 0, 0, 0}), out);
    EXPECT_EQ(names(out), (std::vector<std::string>{"UI_autopilotControlIndex", "UI_camBlockLaneCheckDisable",
                                                    "UI_camBlockLaneCheckThreshold", "UI_camBlockBlurDisable",
                                                    "UI_camBlockBlurThreshold"}));

    // Extended multiplexing: Deep is selected by Sub in 4..7 or 10, and Sub only when Mode is 3.
    Decoder g;
    g.add(load("grammar.dbc"));
    const std::uint32_t id = 0x19000000;
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> signals;
    };
    const std::vector<std::string> always = {"Ratio", "Precise", "Tail"};
    auto with = [&](std::vector<std::string> v) {
        v.insert(v.end(), always.begin(), always.end());
        return v;
    };
    std::vector<std::uint8_t> base(64);
    auto bytes = [&](std::uint8_t mode, std::uint8_t sub) {
        auto b = base;
        b[0] = mode;
        b[1] = sub;
        return b;
    };
    const Case cases[] = {
        {bytes(1, 0), with({"Mode", "Pressure"})},
        {bytes(2, 0), with({"Mode", "Level"})},
        {bytes(3, 5), with({"Mode", "Sub", "Deep"})},
        {bytes(3, 10), with({"Mode", "Sub", "Deep"})},
        {bytes(3, 8), with({"Mode", "Sub"})},
        {bytes(0, 5), with({"Mode"})}, // Deep's multiplexor Sub is not selected, so neither is Deep
    };
    for (const Case& c : cases) {
        out.clear();
        ASSERT_TRUE(g.decode(frame(0x19000000, c.bytes, 0, true), out));
        std::vector<std::string> got = names(out);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.signals;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
    const DecodedMessage* m = g.find(0, id | dbc_extended_bit);
    ASSERT_TRUE(m);
    const std::size_t deep =
        static_cast<std::size_t>(m->message->signal("Deep") - m->message->signal_list.data());
    auto deep_frame = bytes(3, 6);
    deep_frame[2] = 0x34;
    deep_frame[3] = 0x12;
    EXPECT_EQ(Decoder::decode_signal(*m, deep, frame(id, deep_frame, 0, true))->raw, 0x1234);
    EXPECT_FALSE(Decoder::decode_signal(*m, deep, frame(id, bytes(3, 9), 0, true)));
    EXPECT_FALSE(Decoder::decode_signal(*m, deep, frame(id, bytes(1, 6), 0, true)));
}

// Writes `bits` into the signal's place bit by bit, as the DBC numbering walks it.
void put(std::uint8_t* data, const SignalLayout& l, std::uint64_t bits)
{
    unsigned pos = l.start_bit;
    for (unsigned i = 0; i < l.length; ++i) {
        // Intel: from the LSB upwards; Motorola: from the MSB downwards.
        const unsigned bit = l.order == ByteOrder::Intel ? i : l.length - 1 - i;
        const unsigned at = l.order == ByteOrder::Intel ? l.start_bit + i : pos;
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << (at % 8));
        data[at / 8] = static_cast<std::uint8_t>((data[at / 8] & ~mask) | (((bits >> bit) & 1u) ? mask : 0));
        if (l.order == ByteOrder::Motorola)
            pos = pos % 8 == 0 ? pos + 15 : pos - 1;
    }
}

TEST(Decoder, RandomValuesRoundTripThroughEverySignalOfTheRealFiles)
{
    std::mt19937_64 random(11);
    std::size_t checked = 0;
    for (const char* file :
         {"vw_mqb.dbc", "tesla_can.dbc", "toyota_prius_2010_pt.dbc", "gm_global_a_chassis.dbc"}) {
        Decoder d;
        d.add(load(file));
        for (const DecodedMessage& m : d.messages()) {
            for (std::size_t i = 0; i < m.message->signal_list.size(); ++i) {
                const DbcSignal& s = m.message->signal_list[i];
                for (int round = 0; round < 4; ++round) {
                    Frame f =
                        frame(m.message->can_id(), std::vector<std::uint8_t>(64), 0, m.message->extended());
                    for (auto& b : f.data)
                        b = static_cast<std::uint8_t>(random());
                    f.length = static_cast<std::uint8_t>(m.message->length);
                    const std::uint64_t mask = s.layout.length == 64 ? ~0ull : (1ull << s.layout.length) - 1;
                    const std::uint64_t raw = random() & mask;
                    put(f.data, s.layout, raw);
                    // Select the signal: write each multiplexor's first selecting value, upwards.
                    for (const DbcSignal* below = &s; below->mux_switch;) {
                        const DbcSignal& sw = m.message->signal_list[*below->mux_switch];
                        put(f.data, sw.layout, below->mux_ranges.front().low);
                        below = &sw;
                    }
                    auto got = Decoder::decode_signal(m, i, f);
                    if (!BitField(s.layout).fits(f.length)) {
                        EXPECT_FALSE(got);
                        continue;
                    }
                    ASSERT_TRUE(got) << file << " " << s.name;
                    std::uint64_t expected = raw;
                    if (s.layout.type == ValueType::Signed && s.layout.length < 64 &&
                        ((raw >> (s.layout.length - 1)) & 1u))
                        expected |= ~mask;
                    ASSERT_EQ(got->bits, expected) << file << " " << s.name;
                    EXPECT_EQ(got->value, got->raw * s.layout.factor + s.layout.offset);
                    // The whole-frame decode finds the same value.
                    std::vector<DecodedSignal> out;
                    d.decode(f, out);
                    const DecodedSignal* all = find(out, s.name);
                    ASSERT_TRUE(all) << file << " " << s.name;
                    EXPECT_EQ(all->bits, expected);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 4000u);
}

} // namespace
} // namespace tvr
