// ISO-TP: every frame type in every addressing mode, classic and CAN FD, pairs configured and found
// from traffic, and each fault where it happens (frame formats: decode/isotp/layout.md).
#include "decode/isotp/isotp.h"
#include "transport_support.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

using namespace test;

struct Feed {
    explicit Feed(IsoTpOptions o = {}) : tp(keep, ticks_per_second, std::move(o)) {}
    Keep keep;
    IsoTpReassembler tp;
    std::uint64_t next = 0;

    Feed& operator<<(const Frame& f)
    {
        tp.feed(f, next++);
        return *this;
    }
};

IsoTpOptions pair(const char* text, bool automatic = false)
{
    IsoTpOptions o;
    o.pairs.push_back(parse_isotp_pair(text));
    o.automatic = automatic;
    return o;
}

// The frames of one message of `bytes` from `id` answered by a flow control on `answer`: with
// `prefix` (-1 none) as the first data byte of the sender's frames and `answer_prefix` of the
// receiver's. Classic frames, 8 bytes, padded with 0xCC.
std::vector<Frame> exchange(std::uint32_t id, std::uint32_t answer, const std::vector<std::uint8_t>& bytes,
                            int prefix = -1, int answer_prefix = -1, bool extended = false,
                            std::uint64_t ms = 0)
{
    std::vector<Frame> out;
    const unsigned at = prefix >= 0 ? 1 : 0;
    auto frame = [&](std::uint32_t to, int first, std::vector<std::uint8_t> d) {
        if (first >= 0)
            d.insert(d.begin(), static_cast<std::uint8_t>(first));
        d.resize(8, 0xCC);
        out.push_back(can(to, d, ms, extended));
        ms += 10;
    };
    if (bytes.size() <= 7 - at) {
        std::vector<std::uint8_t> d{static_cast<std::uint8_t>(bytes.size())};
        d.insert(d.end(), bytes.begin(), bytes.end());
        frame(id, prefix, d);
        return out;
    }
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(0x10 | bytes.size() >> 8),
                                static_cast<std::uint8_t>(bytes.size())};
    std::size_t sent = 6 - at;
    d.insert(d.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sent));
    frame(id, prefix, d);
    frame(answer, answer_prefix, {0x30, 0x00, 0x00});
    for (std::uint8_t sn = 1; sent < bytes.size(); sn = static_cast<std::uint8_t>((sn + 1) & 0xF)) {
        const std::size_t take = std::min<std::size_t>(7 - at, bytes.size() - sent);
        std::vector<std::uint8_t> c{static_cast<std::uint8_t>(0x20 | sn)};
        c.insert(c.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                 bytes.begin() + static_cast<std::ptrdiff_t>(sent + take));
        frame(id, prefix, c);
        sent += take;
    }
    return out;
}

TEST(IsoTp, EveryAddressingModeReassemblesBothDirections)
{
    struct Case {
        const char* what;
        IsoTpOptions options;
        std::uint32_t request, response;
        int request_prefix, response_prefix;
        bool extended;
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"normal, configured", pair("7E0:7E8"), 0x7E0, 0x7E8, -1, -1, false, "7E0", "7E8"},
        {"normal, the OBD identifiers", {}, 0x7E2, 0x7EA, -1, -1, false, "7E2", "7EA"},
        {"normal fixed, 29 bits", {}, 0x18DA10F1, 0x18DAF110, -1, -1, true, "18DA10F1x", "18DAF110x"},
        {"normal, 29 bits configured", pair("18FFA0F1x:18FFF1A0x"), 0x18FFA0F1, 0x18FFF1A0, -1, -1, true,
         "18FFA0F1x", "18FFF1A0x"},
        {"extended, configured", pair("6F1/12:612/F1"), 0x6F1, 0x612, 0x12, 0xF1, false, "6F1/12", "612/F1"},
        {"mixed, 11 bits configured", pair("700+55:708+55"), 0x700, 0x708, 0x55, 0x55, false, "700+55",
         "708+55"},
        {"mixed, 29 bits", {}, 0x18CE10F1, 0x18CEF110, 0x55, 0x55, true, "18CE10F1x+55", "18CEF110x+55"},
    };
    const auto request = counting(3, 0x22), response = counting(40, 0x62);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed r(c.options);
        for (const Frame& f :
             exchange(c.request, c.response, request, c.request_prefix, c.response_prefix, c.extended))
            r << f;
        for (const Frame& f :
             exchange(c.response, c.request, response, c.response_prefix, c.request_prefix, c.extended, 100))
            r << f;
        ASSERT_EQ(r.keep.all.size(), 2u);
        const Kept& q = r.keep.all[0];
        const Kept& a = r.keep.all[1];
        EXPECT_EQ(q.m.fault, TransportFault::None) << q.fault;
        EXPECT_EQ(a.m.fault, TransportFault::None) << a.fault;
        EXPECT_EQ(q.m.mode, TransportMode::Single);
        EXPECT_EQ(a.m.mode, TransportMode::Segmented);
        EXPECT_EQ(q.data, request);
        EXPECT_EQ(a.data, response);
        EXPECT_EQ(transport_source_text(q.m), c.source);
        EXPECT_EQ(transport_target_text(q.m), c.target);
        EXPECT_EQ(transport_source_text(a.m), c.target);
        EXPECT_EQ(transport_target_text(a.m), c.source);
        // First frame, flow control, and the consecutive frames.
        // 40 bytes: 6 in the first frame and 5 consecutive frames of 7, or 5 and 6 of 6 after a byte.
        const std::size_t cfs = c.response_prefix >= 0 ? 6 : 5;
        EXPECT_EQ(a.frames.size(), 2 + cfs);
        EXPECT_EQ(a.frames.front(), 1u);
    }
}

TEST(IsoTp, OtherIdentifiersAndAddressBytesArePassedOver)
{
    Feed r(pair("6F1/12:612/F1"));
    r << can(0x6F1, {0x40, 0x02, 0x10, 0x03}, 0) // another target address on the same identifier
      << can(0x123, {0x02, 0x10, 0x03}, 1)       // not ISO-TP at all
      << can(0x7E0, {0x02, 0x10, 0x03}, 2);      // the OBD identifiers are automatic only
    EXPECT_TRUE(r.keep.all.empty());
}

TEST(IsoTp, CanFdLongSingleFramesAndEscapedLengths)
{
    Feed r(pair("7E0:7E8"));
    // A single frame of 20 bytes in a 24-byte frame: 00 14, then the data.
    std::vector<std::uint8_t> sf{0x00, 20};
    const auto twenty = counting(20, 1);
    sf.insert(sf.end(), twenty.begin(), twenty.end());
    sf.resize(24, 0xCC);
    r << can(0x7E0, sf, 0, false, true);
    // 5000 bytes: a first frame with a 32-bit length, then 64-byte consecutive frames.
    const auto big = counting(5000);
    std::vector<std::uint8_t> ff{0x10, 0x00, 0x00, 0x00, 0x13, 0x88};
    ff.insert(ff.end(), big.begin(), big.begin() + 58);
    r << can(0x7E8, ff, 10, false, true) << can(0x7E0, {0x30, 0, 0}, 11, false, true);
    std::size_t sent = 58;
    std::uint64_t ms = 12;
    for (std::uint8_t sn = 1; sent < big.size(); sn = static_cast<std::uint8_t>((sn + 1) & 0xF)) {
        std::vector<std::uint8_t> cf{static_cast<std::uint8_t>(0x20 | sn)};
        const std::size_t take = std::min<std::size_t>(63, big.size() - sent);
        cf.insert(cf.end(), big.begin() + static_cast<std::ptrdiff_t>(sent),
                  big.begin() + static_cast<std::ptrdiff_t>(sent + take));
        cf.resize(64, 0xCC);
        r << can(0x7E8, cf, ms++, false, true);
        sent += take;
    }
    ASSERT_EQ(r.keep.all.size(), 2u);
    EXPECT_EQ(r.keep.all[0].data, twenty);
    EXPECT_TRUE(r.keep.all[0].m.fd);
    EXPECT_EQ(r.keep.all[1].m.fault, TransportFault::None) << r.keep.all[1].fault;
    EXPECT_EQ(r.keep.all[1].data, big);
    EXPECT_EQ(transport_protocol_text(r.keep.all[1].m), "ISO-TP FD");
}

TEST(IsoTp, APairIsFoundFromAFlowControlAnsweringAFirstFrame)
{
    // The logger file's conversation: 0x7BB answered by 0x7EC, which is also one of the OBD
    // identifiers; and the same on two identifiers nothing names. A single frame before the pair
    // is known cannot be told from any other frame there.
    const struct {
        std::uint32_t sender, receiver;
        bool known_before;
    } cases[] = {{0x7BB, 0x7EC, true}, {0x5BB, 0x5EC, false}};
    const auto reply = counting(38, 0x62);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        Feed r;
        r << can(c.receiver, {0x03, 0x22, 0x01, 0x00}, 0);
        for (const Frame& f : exchange(c.sender, c.receiver, reply, -1, -1, false, 10))
            r << f;
        r << can(c.receiver, {0x03, 0x22, 0x01, 0x01}, 500);
        const std::size_t first = c.known_before ? 1 : 0;
        ASSERT_EQ(r.keep.all.size(), first + 2);
        const Kept& k = r.keep.all[first];
        EXPECT_EQ(k.m.fault, TransportFault::None) << k.fault;
        EXPECT_EQ(k.data, reply);
        EXPECT_EQ(k.frames.front(), 1u); // the first frame is part of it
        EXPECT_EQ(transport_source_text(k.m), isotp_endpoint_text(c.sender, -1, false));
        EXPECT_EQ(transport_target_text(k.m), isotp_endpoint_text(c.receiver, -1, false));
        EXPECT_EQ(r.keep.all[first + 1].data, (std::vector<std::uint8_t>{0x22, 0x01, 0x01}));
        EXPECT_EQ(transport_target_text(r.keep.all[first + 1].m), isotp_endpoint_text(c.sender, -1, false));
        EXPECT_TRUE(r.tp.known(0, c.sender));
    }
}

TEST(IsoTp, ASenderAloneIsFoundWhenTheTraceHasNoFlowControl)
{
    // A logger that leaves out its own tester's frames records the ECU's answers only.
    Feed r;
    const auto reply = counting(38, 0x62);
    std::vector<Frame> frames = exchange(0x5BB, 0x5B3, reply, -1, -1, false, 10);
    frames.erase(frames.begin() + 1); // the flow control
    for (int n = 0; n < 2; ++n)
        for (const Frame& f : frames)
            r << f;
    ASSERT_EQ(r.keep.all.size(), 2u);
    for (const Kept& k : r.keep.all) {
        EXPECT_EQ(k.m.fault, TransportFault::None) << k.fault;
        EXPECT_EQ(k.data, reply);
        EXPECT_EQ(transport_target_text(k.m), "");
    }
    EXPECT_EQ(r.keep.all[0].frames.front(), 0u);
    // A first frame and one consecutive frame are not enough, nor two with the wrong numbers.
    Feed lookalike;
    lookalike << can(0x300, {0x10, 0x20, 1, 2, 3, 4, 5, 6}, 0) << can(0x300, {0x21, 1, 2, 3, 4, 5, 6, 7}, 1)
              << can(0x300, {0x55, 1, 2, 3, 4, 5, 6, 7}, 2) << can(0x300, {0x22, 1, 2, 3, 4, 5, 6, 7}, 3)
              << can(0x301, {0x10, 0x20, 1, 2, 3, 4, 5, 6}, 4) << can(0x301, {0x22, 1, 2, 3, 4, 5, 6, 7}, 5)
              << can(0x301, {0x23, 1, 2, 3, 4, 5, 6, 7}, 6);
    EXPECT_TRUE(lookalike.keep.all.empty());
    EXPECT_FALSE(lookalike.tp.known(0, 0x300));
    EXPECT_FALSE(lookalike.tp.known(0, 0x301));
}

TEST(IsoTp, LookalikesDoNotMakeAPair)
{
    Feed r;
    // A first frame and a flow control, but no consecutive frame 1 after them.
    r << can(0x300, {0x10, 0x20, 1, 2, 3, 4, 5, 6}, 0) << can(0x301, {0x30, 0, 0, 0, 0, 0, 0, 0}, 1)
      << can(0x300, {0x25, 1, 2, 3, 4, 5, 6, 7}, 2);
    // A flow control too late for the first frame.
    r << can(0x400, {0x10, 0x20, 1, 2, 3, 4, 5, 6}, 10) << can(0x401, {0x30, 0, 0}, 1500)
      << can(0x400, {0x21, 1, 2, 3, 4, 5, 6, 7}, 1501);
    // A first frame in a frame shorter than 8 bytes.
    r << can(0x500, {0x10, 0x20, 1, 2}, 2000) << can(0x501, {0x30, 0, 0}, 2001)
      << can(0x500, {0x21, 1, 2, 3, 4, 5, 6, 7}, 2002);
    EXPECT_TRUE(r.keep.all.empty());
    EXPECT_FALSE(r.tp.known(0, 0x300));
    EXPECT_FALSE(r.tp.known(0, 0x400));
    EXPECT_FALSE(r.tp.known(0, 0x500));
}

TEST(IsoTp, SequenceNumbersWrapAndBlocksWaitForTheirFlowControl)
{
    Feed r(pair("7E0:7E8"));
    const auto bytes = counting(150);
    // Block size 8: a flow control after every 8 consecutive frames.
    std::vector<std::uint8_t> ff{0x10, 150};
    ff.insert(ff.end(), bytes.begin(), bytes.begin() + 6);
    r << can(0x7E8, ff, 0) << can(0x7E0, {0x30, 8, 0}, 1);
    std::size_t sent = 6;
    std::uint64_t ms = 2;
    for (unsigned n = 1; sent < bytes.size(); ++n) {
        std::vector<std::uint8_t> cf{static_cast<std::uint8_t>(0x20 | (n & 0xF))};
        const std::size_t take = std::min<std::size_t>(7, bytes.size() - sent);
        cf.insert(cf.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                  bytes.begin() + static_cast<std::ptrdiff_t>(sent + take));
        r << can(0x7E8, cf, ms++);
        sent += take;
        if (n % 8 == 0 && sent < bytes.size())
            r << can(0x7E0, {0x30, 8, 0}, ms++);
    }
    ASSERT_EQ(r.keep.all.size(), 1u);
    EXPECT_EQ(r.keep.all[0].m.fault, TransportFault::None) << r.keep.all[0].fault;
    EXPECT_EQ(r.keep.all[0].data, bytes);
}

TEST(IsoTp, FaultsAreNamedWhereTheyHappen)
{
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<TransportFault> faults;
        std::vector<std::uint64_t> times;
        const char* first_text;
    };
    const Frame ff = can(0x7E8, {0x10, 20, 1, 2, 3, 4, 5, 6}, 0);
    const Frame fc = can(0x7E0, {0x30, 0, 0}, 10);
    const Frame cf1 = can(0x7E8, {0x21, 7, 8, 9, 10, 11, 12, 13}, 20);
    const Frame cf2 = can(0x7E8, {0x22, 14, 15, 16, 17, 18, 19, 20}, 30);
    const Frame cf3 = can(0x7E8, {0x23, 14, 15, 16, 17, 18, 19, 20}, 30);
    const Frame sf = can(0x7E8, {0x02, 0x50, 0x03}, 40);
    const Frame later = can(0x7E0, {0x02, 0x3E, 0x00}, 5000);
    const Case cases[] = {
        {"a consecutive frame with the wrong number; the rest go quietly",
         {ff, fc, cf1, cf3, cf3},
         {TransportFault::WrongSequence},
         {30},
         "wrong sequence number: expected 2, got 3"},
        {"a single frame where consecutive frame 2 was due",
         {ff, fc, cf1, sf},
         {TransportFault::Interrupted, TransportFault::None},
         {40, 40},
         "consecutive frames missing: a new message after 13 of 20 bytes"},
        {"a flow control nobody waits for",
         {fc},
         {
             TransportFault::UnexpectedControl,
         },
         {10},
         "unexpected flow control"},
        {"a flow control after the message was complete",
         {ff, fc, cf1, cf2, fc},
         {TransportFault::None, TransportFault::UnexpectedControl},
         {30, 10},
         nullptr},
        {"N_Bs: no flow control",
         {ff, later},
         {TransportFault::TimedOut, TransportFault::None},
         {1000, 5000},
         "N_Bs time-out: no flow control within 1000 ms, 6 of 20 bytes"},
        {"N_Cr: consecutive frame 2 never comes",
         {ff, fc, cf1, later},
         {TransportFault::TimedOut, TransportFault::None},
         {1020, 5000},
         "N_Cr time-out: no consecutive frame within 1000 ms, 13 of 20 bytes"},
        {"the receiver has no room",
         {ff, can(0x7E0, {0x32, 0, 0}, 10)},
         {TransportFault::Overflow},
         {10},
         "flow control: overflow, the receiver refused 20 bytes"},
        {"consecutive frames with no first frame: one row",
         {cf1, cf2, cf3},
         {TransportFault::UnexpectedData},
         {20},
         "consecutive frame 1 with no first frame"},
        {"a single frame longer than its frame",
         {can(0x7E8, {0x07, 0x50, 0x03}, 0)},
         {TransportFault::Invalid},
         {0},
         "single frame length 7 in a frame with room for 2"},
        {"a single frame of length 0",
         {can(0x7E8, {0x00, 0x50, 0x03}, 0)},
         {TransportFault::Invalid},
         {0},
         nullptr},
        {"a first frame announcing what a single frame holds",
         {can(0x7E8, {0x10, 5, 1, 2, 3, 4, 5, 6}, 0)},
         {TransportFault::Invalid},
         {0},
         "first frame that cannot be (length 5)"},
        {"a flow control status that does not exist",
         {ff, can(0x7E0, {0x35, 0, 0}, 10)},
         {TransportFault::Invalid},
         {10},
         "flow control status 5 that cannot be"},
        {"a frame type that does not exist",
         {can(0x7E8, {0x45, 1, 2}, 0)},
         {TransportFault::Invalid},
         {0},
         "not an ISO-TP frame (PCI 45)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed r(pair("7E0:7E8"));
        for (const Frame& f : c.frames)
            r << f;
        ASSERT_EQ(r.keep.all.size(), c.faults.size());
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(r.keep.all[i].m.fault, c.faults[i]) << r.keep.all[i].fault;
            EXPECT_EQ(r.keep.all[i].m.time, c.times[i]);
        }
        if (c.first_text) {
            EXPECT_EQ(r.keep.all[0].fault, c.first_text);
        }
    }
}

TEST(IsoTp, WaitingFlowControlsKeepTheSenderWaiting)
{
    Feed r(pair("7E0:7E8"));
    r << can(0x7E8, {0x10, 10, 1, 2, 3, 4, 5, 6}, 0) << can(0x7E0, {0x31, 0, 0}, 900)
      << can(0x7E0, {0x31, 0, 0}, 1800) << can(0x7E0, {0x30, 0, 0}, 2700)
      << can(0x7E8, {0x21, 7, 8, 9, 10, 0xCC, 0xCC, 0xCC}, 2710);
    ASSERT_EQ(r.keep.all.size(), 1u);
    EXPECT_EQ(r.keep.all[0].m.fault, TransportFault::None) << r.keep.all[0].fault;
    EXPECT_EQ(r.keep.all[0].data, counting(10, 1));
    EXPECT_EQ(r.keep.all[0].frames.size(), 5u);
}

TEST(IsoTp, PairTexts)
{
    const struct {
        const char* text;
        std::uint32_t request, response;
        int request_byte, response_byte;
        bool mixed;
    } good[] = {
        {"7E0:7E8", 0x7E0, 0x7E8, -1, -1, false},
        {"18DA10F1x:18DAF110x", 0x98DA10F1, 0x98DAF110, -1, -1, false},
        {"18DA10F1:18DAF110", 0x98DA10F1, 0x98DAF110, -1, -1, false}, // above 0x7FF: 29 bits
        {"1x:2x", 0x80000001, 0x80000002, -1, -1, false},
        {"6f1/12:612/f1", 0x6F1, 0x612, 0x12, 0xF1, false},
        {"7E0+03:7E8+03", 0x7E0, 0x7E8, 3, 3, true},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        const IsoTpPair p = parse_isotp_pair(g.text);
        EXPECT_EQ(p.request.id, g.request);
        EXPECT_EQ(p.response.id, g.response);
        EXPECT_EQ(p.request.byte, g.request_byte);
        EXPECT_EQ(p.response.byte, g.response_byte);
        EXPECT_EQ(p.mixed, g.mixed);
    }
    const char* bad[] = {
        "7E0",           // one side
        "7E0:",          // an empty side
        "7E0:7E0",       // the same both ways
        "7E0/12:7E8",    // an address byte on one side only
        "7E0/12:7E8+12", // extended one way, mixed the other
        "7E0/123:7E8/1", // a byte above FF
        "20000000:1",    // above 29 bits
        "7G0:7E8",       // not hex
        "7E0:7E8:7E9",   // three sides
    };
    for (const char* b : bad)
        EXPECT_THROW(parse_isotp_pair(b), std::runtime_error) << b;
}

} // namespace
} // namespace tvr
