// The transport demo end to end: its J1939 and diagnostic traffic reassembled live into the messages
// it means, with the faults it makes now and then, the same again from an exported and opened
// trace; rows follow the store's trims and clears.
#include "decode/transport/transport_text.h"
#include "engine/transport_demo.h"
#include "fake_window.h"

#include <gtest/gtest.h>

#include <map>

namespace tvr::testing {
namespace {

struct TransportFeedTest : ::testing::Test {
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};
    TempDir dir;

    TransportFeedTest() { engine.transport().set_enabled(true); }

    void run_demo(unsigned ticks)
    {
        engine.capture().set_demo_traffic(DemoTraffic::Transport);
        engine.start_capture(true);
        for (unsigned i = 0; i < ticks; ++i)
            engine.tick();
        engine.stop_capture();
        engine.tick();
    }

    // "protocol service: summary", or the fault, per row.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const TransportRow& r : engine.transport().rows())
            out.push_back(transport_protocol_text(r.message) + " " + transport_service_text(r.message) +
                          ": " + transport_summary(r.message));
        return out;
    }
};

TEST_F(TransportFeedTest, TheDemoMakesWhatItMeansLiveAndFromAnOpenedTrace)
{
    // 25 ticks of 200 ms: cycles 0 and 1 whole, cycle 2 up to 1 s (its VIN has a wrong number).
    run_demo(25);
    const auto& rows = engine.transport().rows();
    ASSERT_FALSE(rows.empty());
    std::map<std::string, int> count;
    std::vector<std::string> faults;
    for (const TransportRow& r : rows) {
        ++count[transport_protocol_text(r.message) + " " + transport_service_text(r.message)];
        if (r.message.fault != TransportFault::None)
            faults.push_back(transport_fault_text(r.message));
        // Every frame a row names is retained and belongs to its protocol's side of the bus.
        for (std::uint64_t seq : r.frames) {
            ASSERT_GE(seq, engine.store().first_sequence());
            ASSERT_LT(seq - engine.store().first_sequence(), engine.store().size());
            const Frame& f = engine.store()[seq - engine.store().first_sequence()];
            EXPECT_EQ(f.bus, r.message.protocol == TransportProtocol::J1939 ? 0 : 1);
        }
    }
    // Per cycle: two DM1 broadcasts, one request for the address claim and its answer, one request
    // for the software identification and its connection; on CAN1 the UDS and OBD exchanges.
    EXPECT_EQ(count["J1939 BAM 65226 DM1"], 2 * 2 + 1);
    EXPECT_EQ(count["J1939 RTS/CTS 65242 SOFT"], 3);
    EXPECT_EQ(count["J1939 60928 AC"], 3);
    EXPECT_EQ(count["J1939 59904 RQST"], 3 * 2);
    EXPECT_EQ(count["ISO-TP 10 DiagnosticSessionControl"], 3);
    EXPECT_EQ(count["ISO-TP 62 ReadDataByIdentifier response"], 3 * 2);
    EXPECT_EQ(count["ISO-TP 7F negative response"], 2 * 2 + 1);
    EXPECT_EQ(count["ISO-TP 49 OBD vehicle information response"], 2);
    EXPECT_EQ(faults, std::vector<std::string>{"wrong sequence number: expected 2, got 3"});
    const std::vector<std::string> live = texts();
    EXPECT_NE(std::find(live.begin(), live.end(),
                        "ISO-TP 62 ReadDataByIdentifier response: F190 VIN = \"WNV0DEMO0TR000001\""),
              live.end());
    EXPECT_NE(std::find(live.begin(), live.end(),
                        "ISO-TP 7F negative response: 22 ReadDataByIdentifier rejected: NRC 78 "
                        "requestCorrectlyReceived-ResponsePending"),
              live.end());
    EXPECT_NE(std::find(live.begin(), live.end(), "J1939 RTS/CTS 65242 SOFT: NV-ECU 4.2.1, B123"),
              live.end());

    // The same messages from the exported trace.
    engine.export_to(dir / "transport.asc");
    engine.open_trace(dir / "transport.asc");
    EXPECT_EQ(texts(), live);
}

TEST_F(TransportFeedTest, FaultsOfLaterCyclesAndTheDefaultDemoStaysQuiet)
{
    run_demo(50); // 10 s: cycle 4 skips a DM1 packet number
    std::vector<std::string> faults;
    for (const TransportRow& r : engine.transport().rows())
        if (r.message.fault != TransportFault::None)
            faults.push_back(transport_fault_text(r.message));
    EXPECT_EQ(faults, (std::vector<std::string>{"wrong sequence number: expected 2, got 3",
                                                "packet 1 missing: packet 2 followed"}));

    // The signal demo has no transport traffic at all.
    engine.capture().set_demo_traffic(DemoTraffic::Signals);
    engine.start_capture(true);
    for (int i = 0; i < 100; ++i)
        engine.tick();
    EXPECT_GT(engine.store().size(), 2000u);
    EXPECT_TRUE(engine.transport().rows().empty());
}

TEST(TransportDemoTraffic, TheSignalDemoNeverLooksLikeTransportTraffic)
{
    // Its bytes take every value on every identifier: first frame, flow control and consecutive
    // frame lookalikes must not make a pair over an hour of it.
    struct Count final : TransportSink {
        int messages = 0;
        void message(const TransportMessage&) override { ++messages; }
    } count;
    TransportDecoder decoder(count, 4000);
    for (std::uint32_t n = 0; n < 120 * 3600; ++n) {
        Frame f = demo_frame(n, 4000, false);
        f.time = f.raw_tick;
        decoder.feed(f, n);
    }
    decoder.finish();
    EXPECT_EQ(count.messages, 0);
}

TEST_F(TransportFeedTest, RowsFollowTrimsClearsAndOptions)
{
    FrameStore store;
    TransportFeed feed(store, [] { return 1000u; });
    std::vector<Frame> frames;
    for (std::uint64_t k = 0; k < 2; ++k)
        for (Frame f : transport_demo_cycle(k)) {
            f.raw_tick = static_cast<std::uint32_t>(f.time);
            frames.push_back(f);
        }
    store.append(frames);
    EXPECT_TRUE(feed.rows().empty()); // nothing shows the rows yet
    feed.set_enabled(true);
    const std::size_t all = feed.rows().size();
    ASSERT_GT(all, 20u);
    // Dropping the first cycle's frames drops the rows made only of them.
    const std::size_t first_cycle = transport_demo_cycle(0).size();
    store.drop_oldest(first_cycle);
    EXPECT_EQ(feed.rows().size() + feed.dropped(), all);
    EXPECT_EQ(feed.rows().size(), all / 2);
    for (const TransportRow& r : feed.rows())
        EXPECT_GE(r.frames.front(), store.first_sequence());
    // Narrowed to J1939, read again.
    TransportOptions j1939_only;
    j1939_only.isotp = false;
    const std::uint64_t generation = feed.generation();
    feed.set_options(j1939_only);
    EXPECT_GT(feed.generation(), generation);
    for (const TransportRow& r : feed.rows())
        EXPECT_EQ(r.message.protocol, TransportProtocol::J1939);
    store.clear();
    EXPECT_TRUE(feed.rows().empty());
    store.append(frames);
    EXPECT_FALSE(feed.rows().empty());
    feed.set_enabled(false);
    EXPECT_TRUE(feed.rows().empty());
}

} // namespace
} // namespace tvr::testing
