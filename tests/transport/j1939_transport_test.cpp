// J1939 transport: sessions worked out by hand from the frame formats in decode/j1939/layout.md
// (broadcast, connection mode with retransmission, the extended protocol), and every fault at the
// frame where it shows.
#include "decode/j1939/j1939_transport.h"
#include "transport_support.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

using namespace test;

constexpr std::uint32_t cm = j1939_pgn_of::tp_cm, dt = j1939_pgn_of::tp_dt;
constexpr std::uint32_t ecm = j1939_pgn_of::etp_cm, edt = j1939_pgn_of::etp_dt;

// Keeps the rows the transport reports. keep is declared before tp because members are constructed
// in that order and tp is given keep in its initialiser.
struct Feed {
    Keep keep;
    J1939Transport tp{keep, ticks_per_second};
    std::uint64_t next = 0;

    // Numbers the frames from 0 in feeding order, including those that are not transport, which is
    // why tests can compare Kept::frames with positions in their input. Returning the Feed allows
    // chained <<.
    Feed& operator<<(const Frame& f)
    {
        tp.feed(f, next++);
        return *this;
    }
};

// The data packets of `bytes` from packet `first` on, 50 ms apart from `ms`, padded with 0xFF.
std::vector<Frame> packets(std::uint32_t pgn, std::uint8_t da, std::uint8_t sa,
                           const std::vector<std::uint8_t>& bytes, unsigned first, unsigned count,
                           std::uint64_t ms, unsigned offset = 0)
{
    std::vector<Frame> out;
    // n counts packets from 1 over the whole message, not within the block being built, so that (n
    // - 1) * 7 is the packet's place in bytes.
    for (unsigned n = first; n < first + count; ++n) {
        std::vector<std::uint8_t> d(8, 0xFF);
        // The sequence number on the wire starts again at 1 after an offset: packet 256 with
        // offset 255 is sent as 1.
        d[0] = static_cast<std::uint8_t>(n - offset);
        // Stops at the end of the message and leaves the 0xFF filling in place. Of 20 bytes,
        // packet 3 takes indexes 14 to 19 and keeps one byte of padding.
        for (unsigned i = 0; i < 7 && (n - 1) * 7 + i < bytes.size(); ++i)
            d[1 + i] = bytes[(n - 1) * 7 + i];
        Frame f = can(j1939_identifier(7, pgn, da, sa), d, ms + 50 * (n - first), true);
        out.push_back(f);
    }
    return out;
}

TEST(J1939Id, SplitsPriorityPgnAndAddresses)
{
    struct Case {
        std::uint32_t id;
        std::uint8_t priority;
        std::uint32_t pgn;
        std::uint8_t da, sa;
    };
    // The top five bits hold the priority and the two data page bits: 0x19 is 110 0 1, so priority
    // 6 with data page 1. A PDU format below 0xF0 is PDU1, where the next byte is the destination
    // and the PGN's low byte is zero; from 0xF0 on that byte belongs to the PGN and the
    // destination reads as 0xFF.
    const Case cases[] = {
        {0x18FEF100, 6, 0xFEF1, 0xFF, 0x00},  // PDU2: PS is part of the PGN
        {0x0CF00417, 3, 0xF004, 0xFF, 0x17},  // EEC1 from another source, another priority
        {0x18EA00F9, 6, 0xEA00, 0x00, 0xF9},  // PDU1 request to address 0
        {0x1CECFF00, 7, 0xEC00, 0xFF, 0x00},  // TP.CM to global
        {0x03FFFFFE, 0, 0x3FFFF, 0xFF, 0xFE}, // both data page bits
        {0x19DA10F1, 6, 0x1DA00, 0x10, 0xF1}, // data page 1, PDU1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const J1939Id j = split_j1939(c.id);
        EXPECT_EQ(j.priority, c.priority);
        EXPECT_EQ(j.pgn, c.pgn);
        EXPECT_EQ(j.destination, c.da);
        EXPECT_EQ(j.source, c.sa);
        // The way back must give the same identifier. For PDU2 the destination 0xFF must not
        // overwrite the PGN's low byte: 0xFEF1 has to stay 0xFEF1.
        EXPECT_EQ(j1939_identifier(c.priority, c.pgn, c.da, c.sa), c.id);
    }
}

TEST(J1939Transport, BroadcastDm1IsOneMessageWithItsFrames)
{
    // DM1 with two codes: lamps (amber on), then SPN 110 FMI 0 OC 3, SPN 190 FMI 2 OC 1, 10 bytes.
    const std::vector<std::uint8_t> dm1 = {0x04, 0xFF, 0x6E, 0x00, 0x00, 0x03, 0xBE, 0x00, 0x02, 0x01};
    Feed r;
    r << j1939(0x1234, 0xFF, 0x00, {1, 2, 3}, 0); // not transport: passed over
    // The announcement: 32 for a broadcast, size 10 low byte first, 2 packets, a filler byte, then
    // the PGN low byte first, CA FE 00 = 0xFECA.
    r << j1939(cm, 0xFF, 0x00, {32, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00}, 10);
    for (const Frame& f : packets(dt, 0xFF, 0x00, dm1, 1, 2, 60))
        r << f;
    ASSERT_EQ(r.keep.all.size(), 1u);
    const Kept& k = r.keep.all[0];
    EXPECT_EQ(k.m.fault, TransportFault::None);
    EXPECT_EQ(k.m.mode, TransportMode::Broadcast);
    EXPECT_EQ(k.m.pgn, j1939_pgn_of::dm1);
    EXPECT_EQ(k.m.source, 0x00u);
    EXPECT_EQ(k.m.target, 0xFFu);
    // Two packets carry 14 bytes; the last four are padding and must not reach the message.
    EXPECT_EQ(k.data, dm1);
    // Frame 0 was the unrelated one, so the session owns the announcement and the two packets.
    EXPECT_EQ(k.frames, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(k.m.start_time, 10u);
    // The message is stamped with its last packet, 60 + 50 = 110, and start_time with the
    // announcement.
    EXPECT_EQ(k.m.time, 110u);
    // The lamp byte 0x04 has 01 in the two bits for amber. Each code then takes four bytes: 6E 00
    // 00 03 is SPN 110, FMI 0, count 3.
    EXPECT_EQ(k.summary, "MIL off, red stop off, amber warning on, protect off; SPN 110 FMI 0 (above normal "
                         "(most severe)) OC 3; SPN 190 FMI 2 (erratic, intermittent or incorrect) OC 1");
    EXPECT_EQ(r.tp.open_sessions(), 0u);
}

TEST(J1939Transport, ConnectionModeWithARepeatedRequestEndsAtTheAcknowledgement)
{
    // 20 bytes from 0x17 to 0x00 in 3 packets; the responder asks for 2, then for packet 2 again.
    const auto bytes = counting(20, 0x40);
    Feed r;
    // Request to send: 20 bytes in 3 packets, at most 2 for each clear to send, PGN 0xFEEC.
    r << j1939(cm, 0x00, 0x17, {16, 20, 0, 3, 2, 0xEC, 0xFE, 0x00}, 0);
    // Clear to send: 2 packets, starting with packet 1. Replies travel the other way, so
    // destination and source are swapped, and the transport has to join them to the session of the
    // request.
    r << j1939(cm, 0x17, 0x00, {17, 2, 1, 0xFF, 0xFF, 0xEC, 0xFE, 0x00}, 5);
    for (const Frame& f : packets(dt, 0x00, 0x17, bytes, 1, 2, 10))
        r << f;
    // Packet 2 again, garbled the first time.
    r << j1939(cm, 0x17, 0x00, {17, 2, 2, 0xFF, 0xFF, 0xEC, 0xFE, 0x00}, 100);
    // Packets 2 and 3. Packet 2 has been seen before, but the responder asked for it, so it must
    // not be reported as a repeat.
    for (const Frame& f : packets(dt, 0x00, 0x17, bytes, 2, 2, 110))
        r << f;
    r << j1939(cm, 0x17, 0x00, {19, 20, 0, 3, 0xFF, 0xEC, 0xFE, 0x00}, 200);
    ASSERT_EQ(r.keep.all.size(), 1u);
    const Kept& k = r.keep.all[0];
    EXPECT_EQ(k.m.fault, TransportFault::None) << k.fault;
    EXPECT_EQ(k.m.mode, TransportMode::Connection);
    EXPECT_EQ(k.m.pgn, 0xFEECu);
    // Source and target follow the sender of the data, although the frame that ends the session
    // comes from the responder.
    EXPECT_EQ(k.m.source, 0x17u);
    EXPECT_EQ(k.m.target, 0x00u);
    EXPECT_EQ(k.data, bytes);
    // One request, two clears to send, four data packets including the repeated one, and the
    // acknowledgement.
    EXPECT_EQ(k.frames.size(), 8u);
    // The time of the acknowledgement, not of the last packet at 160: in connection mode the
    // message ends when the responder confirms it.
    EXPECT_EQ(k.m.time, 200u);
}

TEST(J1939Transport, ExtendedProtocolCarriesMoreThanTpCan)
{
    // 1800 bytes: 258 packets, sent as 255 after a DPO at offset 0, then 3 after one at offset 255.
    const auto bytes = counting(1800);
    Feed r;
    r << j1939(ecm, 0x00, 0x17, {20, 0x08, 0x07, 0, 0, 0x00, 0xD7, 0x00}, 0); // 0x708 = 1800
    // Here the packet number takes three bytes, low byte first, after the count: 255 packets from
    // packet 1.
    r << j1939(ecm, 0x17, 0x00, {21, 255, 1, 0, 0, 0x00, 0xD7, 0x00}, 1);
    r << j1939(ecm, 0x00, 0x17, {22, 255, 0, 0, 0, 0x00, 0xD7, 0x00}, 2);
    for (const Frame& f : packets(edt, 0x00, 0x17, bytes, 1, 255, 3))
        r << f;
    // The first block's last packet is at 3 + 50 * 254, so this is 50 ms after it and time does
    // not run backwards.
    const std::uint64_t later = 3 + 50 * 255;
    r << j1939(ecm, 0x17, 0x00, {21, 3, 0, 1, 0, 0x00, 0xD7, 0x00}, later); // next packet 256
    // Offset 255 is added to the sequence numbers 1 to 3 that follow, making them packets 256 to
    // 258.
    r << j1939(ecm, 0x00, 0x17, {22, 3, 255, 0, 0, 0x00, 0xD7, 0x00}, later + 1);
    for (const Frame& f : packets(edt, 0x00, 0x17, bytes, 256, 3, later + 2, 255))
        r << f;
    r << j1939(ecm, 0x17, 0x00, {23, 0x08, 0x07, 0, 0, 0x00, 0xD7, 0x00}, later + 300);
    ASSERT_EQ(r.keep.all.size(), 1u);
    const Kept& k = r.keep.all[0];
    EXPECT_EQ(k.m.fault, TransportFault::None) << k.fault;
    EXPECT_EQ(k.m.mode, TransportMode::Extended);
    EXPECT_EQ(k.m.pgn, 0xD700u);
    EXPECT_EQ(k.data, bytes);
    // The six control frames are the request, two clears to send, two offsets and the
    // acknowledgement.
    EXPECT_EQ(k.frames.size(), 258u + 6u);
}

// Each fault case: frames in, the rows that come out (fault, first frame of the row, text).
struct FaultCase {
    const char* what;
    std::vector<Frame> frames;
    // One entry for each expected row, in order; None stands for a completed message. times must
    // have the same length, as both are read with one index.
    std::vector<TransportFault> faults;
    std::vector<std::uint64_t> times;
    // Compared with the fault text of the first row; null skips that comparison.
    const char* first_text;
};

// Taking vectors lets a case mix a single frame, written {bam}, with the result of packets().
std::vector<Frame> join(std::initializer_list<std::vector<Frame>> parts)
{
    std::vector<Frame> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(J1939Transport, FaultsAreReportedWhereTheyHappen)
{
    const auto bytes = counting(20);
    // The broadcast and the request both announce 20 bytes in 3 packets of PGN 0xFF00 from 0x21,
    // and the cases below vary what follows.
    const Frame bam = j1939(cm, 0xFF, 0x21, {32, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 0);
    const Frame rts = j1939(cm, 0x00, 0x21, {16, 20, 0, 3, 3, 0x00, 0xFF, 0x00}, 0);
    const Frame cts = j1939(cm, 0x21, 0x00, {17, 3, 1, 0xFF, 0xFF, 0x00, 0xFF, 0x00}, 5);
    // These three are broadcast packets. The connection cases build their own, sent to 0x00,
    // because packets to 0xFF would not belong to their session.
    const auto p1 = packets(dt, 0xFF, 0x21, bytes, 1, 1, 50);
    const auto p2 = packets(dt, 0xFF, 0x21, bytes, 2, 1, 100);
    const auto p3 = packets(dt, 0xFF, 0x21, bytes, 3, 1, 150);
    // Not a transport frame: it just moves time on to 2000, past the deadlines.
    const Frame other = j1939(0xFEF1, 0xFF, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}, 2000);
    // A timed-out row carries the deadline rather than the time of the frame that revealed it: 50
    // + 750 = 800, 0 + 1250 = 1250, 100 + 1250 = 1350. A gap ends a broadcast at once, as nobody
    // can ask for the packet again; in connection mode the session stays open for another request.
    // The mismatched RTS claims 4 packets where 20 bytes need 3.
    const FaultCase cases[] = {
        {"a skipped broadcast packet; the rest of the session goes quietly",
         join({{bam}, p1, p3, packets(dt, 0xFF, 0x21, bytes, 3, 1, 200)}),
         {TransportFault::WrongSequence},
         {150},
         "packet 2 missing: packet 3 followed"},
        {"a packet twice: a row for the repeat, and the message still completes",
         join({{bam}, p1, p1, p2, p3}),
         {TransportFault::RepeatedPacket, TransportFault::None},
         {50, 150},
         "repeated packet 1 (packet 2 was next)"},
        {"T1: no packet for 750 ms, seen when the next frame comes",
         join({{bam}, p1, {other}}),
         {TransportFault::TimedOut},
         {800},
         "time-out T1 (750 ms) waiting for a data packet, packet 2 was next"},
        {"T3: nobody answers the RTS", join({{rts}, {other}}), {TransportFault::TimedOut}, {1250}, nullptr},
        {"the responder aborts after one packet",
         join({{rts, cts},
               packets(dt, 0x00, 0x21, bytes, 1, 1, 50),
               {j1939(cm, 0x21, 0x00, {255, 3, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00}, 60)}}),
         {TransportFault::Aborted},
         {60},
         "connection aborted: time-out (3), after 1 of 3 packets"},
        {"an abort of no session",
         {j1939(cm, 0x21, 0x00, {255, 1, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0}, 0)},
         {TransportFault::Aborted},
         {0},
         "connection aborted: already in one or more connection managed sessions (1)"},
        {"packets of no session: one row for the run",
         join({p1, p2, p3}),
         {TransportFault::UnexpectedData},
         {50},
         "data packet 1 with no message in progress"},
        {"a new broadcast before the last one was complete",
         join({{bam}, p1, {bam}}),
         {TransportFault::Interrupted},
         {0},
         "interrupted by a new message after 1 of 3 packets"},
        {"a CTS of no session", {cts}, {TransportFault::UnexpectedControl}, {5}, nullptr},
        {"an RTS whose size and packet count disagree",
         {j1939(cm, 0x00, 0x21, {16, 20, 0, 4, 3, 0x00, 0xFF, 0x00}, 0)},
         {TransportFault::Invalid},
         {0},
         nullptr},
        {"a broadcast to one node",
         {j1939(cm, 0x05, 0x21, {32, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 0)},
         {TransportFault::Invalid},
         {0},
         nullptr},
        {"a connection-mode packet skipped and never asked for again",
         join({{rts, cts},
               packets(dt, 0x00, 0x21, bytes, 1, 1, 50),
               packets(dt, 0x00, 0x21, bytes, 3, 1, 100),
               {other}}),
         {TransportFault::TimedOut},
         {1350},
         "time-out T3 (1250 ms) waiting for the responder, packet 2 missing, packet 3 seen"},
        {"an acknowledgement before every packet arrived",
         join({{rts, cts},
               packets(dt, 0x00, 0x21, bytes, 1, 2, 50),
               {j1939(cm, 0x21, 0x00, {19, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 200)}}),
         {TransportFault::UnexpectedControl},
         {200},
         "end of message acknowledged after only 2 of 3 packets"},
        {"a short control frame",
         {j1939(cm, 0xFF, 0x21, {32, 20, 0}, 0)},
         {TransportFault::Invalid},
         {0},
         "frame of 3 bytes, 8 needed"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh transport for each case, since some leave a session open, such as the second
        // announcement after an interruption.
        Feed r;
        for (const Frame& f : c.frames)
            r << f;
        // Guards the indexing below. finish() is not called, so sessions still open add no row
        // here.
        ASSERT_EQ(r.keep.all.size(), c.faults.size());
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(r.keep.all[i].m.fault, c.faults[i]) << r.keep.all[i].fault;
            EXPECT_EQ(r.keep.all[i].m.time, c.times[i]);
            // The text must be there exactly when there is a fault, which also covers the rows
            // whose wording is not compared.
            EXPECT_EQ(r.keep.all[i].fault.empty(), c.faults[i] == TransportFault::None);
        }
        if (c.first_text) {
            EXPECT_EQ(r.keep.all[0].fault, c.first_text);
        }
    }
}

TEST(J1939Transport, OpenSessionsEndWithTheFrames)
{
    Feed r;
    r << j1939(cm, 0xFF, 0x21, {32, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 0);
    EXPECT_TRUE(r.keep.all.empty());
    // No frame follows, so no later time could reveal the time-out; finish() has to report the
    // open session itself.
    r.tp.finish();
    ASSERT_EQ(r.keep.all.size(), 1u);
    EXPECT_EQ(r.keep.all[0].m.fault, TransportFault::TimedOut);
    EXPECT_EQ(r.tp.open_sessions(), 0u);
}

TEST(J1939Transport, ProtocolMessagesInOneFrameGetARow)
{
    Feed r;
    // The data is the requested PGN, low byte first: CA FE 00 = 0xFECA = 65226.
    r << j1939(j1939_pgn_of::request, 0x00, 0xF9, {0xCA, 0xFE, 0x00}, 0, 6);
    // The NAME is a 64-bit number sent low byte first, 0x8000000000200015. Its low 21 bits give
    // identity 0x15 = 21, bit 21 is the lowest of the manufacturer code, hence 1, and the top bit
    // says the address is arbitrary.
    r << j1939(j1939_pgn_of::address_claimed, 0xFF, 0x00, {0x15, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80}, 1,
               6);
    // Control byte 1 is the negative answer; the fifth byte is the address concerned, F9, and the
    // last three are PGN 0xF004.
    r << j1939(j1939_pgn_of::acknowledgement, 0xFF, 0x00, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x04, 0xF0, 0x00}, 2,
               6);
    // A DM1 that fits in one frame needs no session. The zero code after the lamp bytes means that
    // no fault is active.
    r << j1939(j1939_pgn_of::dm1, 0xFF, 0x00, {0x00, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, 3, 6);
    r << j1939(0xF004, 0xFF, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}, 4, 3); // EEC1: an ordinary frame
    // Five frames were fed and EEC1 must leave no row.
    ASSERT_EQ(r.keep.all.size(), 4u);
    EXPECT_EQ(r.keep.all[0].summary, "request for PGN 65226 DM1");
    EXPECT_EQ(r.keep.all[0].m.target, 0x00u);
    EXPECT_EQ(r.keep.all[1].summary,
              "NAME 8000000000200015: identity 21, manufacturer 1, function 0, instance "
              "0/0, industry group 0, arbitrary address capable");
    EXPECT_EQ(r.keep.all[2].summary, "NACK of PGN 61444 EEC1 for address F9");
    EXPECT_EQ(r.keep.all[3].summary,
              "MIL off, red stop off, amber warning off, protect off; no active codes");
    for (const Kept& k : r.keep.all)
        EXPECT_EQ(k.m.mode, TransportMode::Single);
}

TEST(J1939Transport, SessionsOnOtherBusesAndAddressesStayApart)
{
    // Different contents, so that bytes landing in the wrong session show up in the data.
    const auto a = counting(20, 0x10), b = counting(20, 0x80);
    Feed r;
    Frame bam0 = j1939(cm, 0xFF, 0x21, {32, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 0);
    Frame bam1 = bam0;
    // Differs from bam0 in the bus alone, while bam2 differs in the source alone; each difference
    // must be enough for a session of its own.
    bam1.bus = 1;
    Frame bam2 = j1939(cm, 0xFF, 0x22, {32, 20, 0, 3, 0xFF, 0x00, 0xFF, 0x00}, 0);
    r << bam0 << bam1 << bam2;
    const auto pa = packets(dt, 0xFF, 0x21, a, 1, 3, 10), pb = packets(dt, 0xFF, 0x21, b, 1, 3, 10),
               pc = packets(dt, 0xFF, 0x22, b, 1, 3, 10);
    for (std::size_t i = 0; i < 3; ++i) {
        Frame on1 = pb[i];
        on1.bus = 1;
        // The three sessions advance in turn with equal sequence numbers. If two shared their
        // state, the second packet 1 would look like a repeat.
        r << pa[i] << on1 << pc[i];
    }
    // Rows come in the order of completion, which is the order of the last three frames. Rows 1
    // and 2 hold the same data and are told apart by bus and source.
    ASSERT_EQ(r.keep.all.size(), 3u);
    EXPECT_EQ(r.keep.all[0].data, a);
    EXPECT_EQ(r.keep.all[1].data, b);
    EXPECT_EQ(r.keep.all[1].m.bus, 1u);
    EXPECT_EQ(r.keep.all[2].data, b);
    EXPECT_EQ(r.keep.all[2].m.source, 0x22u);
}

} // namespace
} // namespace tvr
