// Reading a capture session: acknowledged batches and their checks, legacy reads, stop and teardown.
#include "tests/usb/fixture.h"
#include "usb/usb.h"
#include "usb/usb_error.h"

#include <functional>

namespace tvr {
namespace {

using sim::Fault;

class UsbRead : public ::testing::Test {
protected:
    sim::Logger& add(sim::LoggerConfig config) { return *(logger = &bus.add(std::move(config))); }
    Usb open(unsigned baud = 0) { return Usb(bus.record(*logger), baud, bus.system()); }
    void feed(unsigned count, std::uint32_t first_id = 0x100)
    {
        for (unsigned i = 0; i < count; ++i) {
            logger->feed(can_frame(first_id + i, static_cast<std::uint8_t>(i)));
        }
    }
    // Acknowledgements sent so far, as the sequence numbers they name.
    std::vector<std::uint32_t> acknowledged() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& t : logger->transfers()) {
            if (t.setup.request == request_acknowledge_batch) {
                out.push_back(acknowledged_sequence(t.setup));
            }
        }
        return out;
    }

    usbsim::SimBus bus;
    sim::Logger* logger = nullptr;
};

TEST_F(UsbRead, FramesArriveInOrderAndEachBatchIsAcknowledgedByTheNextRead)
{
    sim::LoggerConfig config = sim::model(9);
    config.first_sequence = 17;
    add(config);
    Usb usb = open();
    feed(100);
    std::vector<Frame> got;
    for (int i = 0; i < 10 && got.size() < 100; ++i) {
        auto batch = usb.read();
        got.insert(got.end(), batch.begin(), batch.end());
        EXPECT_FALSE(logger->claimed());
    }
    ASSERT_EQ(got.size(), 100u);
    for (unsigned i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, 0x100 + i);
    }
    const auto acks = acknowledged();
    ASSERT_GE(acks.size(), 2u);
    EXPECT_EQ(acks.front(), 17u); // the first batch may carry any sequence
    EXPECT_EQ(acks[1], 18u);
    EXPECT_EQ(usb.read().size(), 0u); // an empty batch is read and acknowledged like any other
}

TEST_F(UsbRead, SequenceWrapsFromTheLastNumberToOne)
{
    sim::LoggerConfig config = sim::model(9);
    config.first_sequence = 0xFFFFFFFF;
    add(config);
    Usb usb = open();
    usb.read();
    usb.read();
    usb.read();
    EXPECT_EQ(acknowledged(), (std::vector<std::uint32_t>{0xFFFFFFFF, 1}));
}

TEST_F(UsbRead, AcknowledgementHighAndLowHalvesTravelInValueAndIndex)
{
    sim::LoggerConfig config = sim::model(9);
    config.first_sequence = 0x12345678;
    add(config);
    Usb usb = open();
    usb.read();
    usb.read();
    const auto sent = logger->transfers();
    const auto ack = std::find_if(sent.begin(), sent.end(),
                                  [](const auto& t) { return t.setup.request == request_acknowledge_batch; });
    ASSERT_NE(ack, sent.end());
    EXPECT_EQ(ack->setup.value, 0x5678);
    EXPECT_EQ(ack->setup.index, 0x1234);
    EXPECT_EQ(ack->setup.length, 4);
}

struct ReadCase {
    const char* name;
    std::function<void(sim::LoggerConfig&)> configure;
    std::uint8_t request;
    std::initializer_list<sim::FaultSpec> faults;
    const char* expected;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadFailure : public UsbRead, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFailure, EndsTheReadWithItsTextAndReleasesTheDevice)
{
    const ReadCase& c = GetParam();
    sim::LoggerConfig config = sim::model(9);
    config.initial_lost = 5;
    config.initial_lost_aux = 5;
    if (c.configure) {
        c.configure(config);
    }
    add(config);
    Usb usb = open();
    feed(3);
    usb.read(); // a first batch sets the sequence and the counters
    feed(3);
    logger->fail_next(c.request, c.faults);
    EXPECT_EQ(error_text([&] { usb.read(); }), c.expected);
    EXPECT_FALSE(logger->claimed());
}

const ReadCase read_cases[] = {
    {"Gap",
     {},
     request_read_batch,
     {Fault::sequence_gap},
     "Capture sequence discontinuity; start a new session"},
    {"LostBackwards",
     {},
     request_read_batch,
     {Fault::counter_backwards},
     "Capture counters reset or became invalid"},
    {"QueuedAboveCapacity",
     [](sim::LoggerConfig& c) {
         c.initial_lost = 0;
         c.initial_lost_aux = 0;
     },
     request_read_batch,
     {Fault::counter_backwards},
     "Capture counters reset or became invalid"},
    {"OutsideFeatures",
     [](sim::LoggerConfig& c) { c.capture_features = capture_feature_extended; },
     request_read_batch,
     {Fault::outside_features},
     "Frame exceeds advertised hardware capabilities"},
    {"RateChange",
     {},
     request_read_batch,
     {Fault::rate_change},
     "Device timestamp rate changed during capture"},
    {"BatchTimeoutThrice",
     {},
     request_read_batch,
     {Fault::timeout, Fault::timeout, Fault::timeout},
     "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT"},
    {"BatchWrongMagic", {}, request_read_batch, {Fault::wrong_magic}, "Invalid capture batch format"},
    {"AckRefused", {}, request_acknowledge_batch, {Fault::refused}, "Capture batch acknowledgement failed"},
    {"AckTimeoutThrice",
     {},
     request_acknowledge_batch,
     {Fault::timeout, Fault::timeout, Fault::timeout},
     "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT"},
    {"UnplugDuringTransfer",
     {},
     request_read_batch,
     {Fault::unplug},
     "Selected logger USB transfer: LIBUSB_ERROR_NO_DEVICE"},
};

INSTANTIATE_TEST_SUITE_P(Usb, ReadFailure, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbRead, TwoTimeoutsAreRetriedAndEqualCountersAccepted)
{
    sim::LoggerConfig config = sim::model(9);
    config.initial_lost = 3;
    add(config);
    Usb usb = open();
    feed(2);
    usb.read();
    feed(2);
    logger->fail_next(request_read_batch, {Fault::timeout, Fault::timeout});
    logger->fail_next(request_acknowledge_batch, {Fault::timeout, Fault::timeout});
    EXPECT_EQ(usb.read().size(), 2u);
    EXPECT_EQ(usb.info().lost, 0u); // the three were lost before this capture
}

TEST_F(UsbRead, LossCountersAndQueueLevelFollowTheBatches)
{
    sim::LoggerConfig config = sim::model(9);
    config.capacity = 10;
    add(config);
    Usb usb = open();
    feed(15); // five beyond the queue are lost
    logger->overrun(2);
    const auto first = usb.read();
    EXPECT_EQ(first.size(), 10u);
    EXPECT_EQ(usb.info().lost, 5u);
    EXPECT_EQ(usb.info().lost_aux, 2u);
    EXPECT_EQ(usb.info().queued, 10u);
}

// The device's counters run from power-on; a capture reports only what it lost itself.
TEST_F(UsbRead, LossCountsFromTheStartOfTheCapture)
{
    struct Case {
        std::uint32_t at_open, during_capture, shown;
    };
    for (const Case c : {Case{0, 0, 0}, Case{500, 0, 0}, Case{500, 3, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.at_open << " at open, " << c.during_capture << " during capture");
        usbsim::SimBus case_bus;
        sim::LoggerConfig config = sim::model(9);
        config.capacity = 10;
        config.initial_lost = c.at_open;
        config.initial_lost_aux = c.at_open + 1;
        sim::Logger& device = case_bus.add(config);
        Usb usb(case_bus.record(device), 0, case_bus.system());
        EXPECT_EQ(usb.info().lost, 0u);
        for (unsigned i = 0; i < 10 + c.during_capture; ++i) {
            device.feed(can_frame(0x100 + i));
        }
        device.overrun(c.during_capture);
        EXPECT_EQ(usb.read().size(), 10u);
        EXPECT_EQ(usb.info().lost, c.shown);
        EXPECT_EQ(usb.info().lost_aux, c.shown);
    }
}

TEST_F(UsbRead, RawCountersBelowTheirValueAtOpenAreAReset)
{
    sim::LoggerConfig config = sim::model(9);
    config.initial_lost = 500;
    add(config);
    Usb usb = open();
    logger->fail_next(request_read_batch, {Fault::counter_backwards});
    EXPECT_EQ(error_text([&] { usb.read(); }), "Capture counters reset or became invalid");
}

TEST_F(UsbRead, FailedAcknowledgementIsSentAgainByTheNextRead)
{
    add(sim::model(9));
    Usb usb = open();
    feed(2);
    usb.read();
    logger->fail_next(request_acknowledge_batch, {Fault::refused});
    EXPECT_THROW(usb.read(), std::runtime_error);
    usb.read();
    const auto acks = acknowledged();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0], acks[1]);
}

TEST_F(UsbRead, UnplugBetweenReadsFailsTheAccess)
{
    add(sim::model(9));
    Usb usb = open();
    logger->unplug();
    EXPECT_EQ(error_text([&] { usb.read(); }),
              "Access selected logger device; close any active Tunedesk connection to this module: "
              "LIBUSB_ERROR_NO_DEVICE");
}

TEST_F(UsbRead, StopAcknowledgesOnceAndStillDrains)
{
    add(sim::model(9));
    Usb usb = open();
    feed(5);
    EXPECT_EQ(usb.read().size(), 5u);
    feed(3);
    usb.stop();
    EXPECT_FALSE(logger->capturing());
    EXPECT_EQ(acknowledged().size(), 1u);
    usb.stop(); // nothing left to acknowledge; the stop goes out again
    EXPECT_EQ(acknowledged().size(), 1u);
    EXPECT_EQ(logger->transfer_count(request_capture_control), 3u);
    EXPECT_EQ(usb.read().size(), 3u); // frames held before the stop are still delivered
    EXPECT_TRUE(usb.read().empty());
}

TEST_F(UsbRead, StopFailures)
{
    add(sim::model(9));
    Usb usb = open();
    logger->fail_next(request_capture_control, {Fault::refused});
    EXPECT_EQ(error_text([&] { usb.stop(); }), "Device did not acknowledge capture stop");
    logger->fail_next(request_capture_control, {Fault::timeout, Fault::timeout, Fault::none});
    usb.stop();
    EXPECT_FALSE(logger->claimed());
}

TEST_F(UsbRead, TeardownStopsAndReportsAnEmptySessionWithShortTimeouts)
{
    add(sim::model(9));
    {
        Usb usb = open();
        usb.read(); // empty, still pending
        usb.stop(); // acknowledges it
        logger->clear_transfers();
    }
    auto sent = logger->transfers();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].setup.value, 0);
    EXPECT_EQ(sent[1].setup.value, 2);
    EXPECT_EQ(sent[0].timeout_ms, 200u);
    EXPECT_EQ(sent[1].timeout_ms, 200u);
    EXPECT_FALSE(logger->claimed());

    // With a batch still pending only the stop goes out.
    {
        Usb usb = open();
        feed(1);
        usb.read();
        logger->clear_transfers();
    }
    sent = logger->transfers();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setup.request, request_capture_control);
    EXPECT_EQ(sent[0].setup.value, 0);
}

TEST_F(UsbRead, TeardownSwallowsErrors)
{
    add(sim::model(9));
    auto usb = std::make_unique<Usb>(bus.record(*logger), 0, bus.system());
    logger->set_busy(true);
    EXPECT_NO_THROW(usb.reset());
    EXPECT_EQ(bus.sleeps, 0u); // teardown does not wait for a busy device
}

TEST_F(UsbRead, LegacyReadsRecordsOnceWithTheShortTimeout)
{
    sim::LoggerConfig config = sim::model(3);
    config.legacy = true;
    add(config);
    Usb usb = open();
    EXPECT_TRUE(usb.read().empty()); // a reply of 0 bytes
    feed(4);
    const auto frames = usb.read();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].id, 0x103u);
    logger->fail_next(request_legacy_read, {Fault::timeout, Fault::none});
    EXPECT_EQ(error_text([&] { usb.read(); }), "Selected logger USB transfer: LIBUSB_ERROR_TIMEOUT");
    const auto sent = logger->transfers();
    EXPECT_EQ(sent.back().timeout_ms, 100u);
    EXPECT_EQ(sent.back().setup.length, 1024);
    usb.stop(); // no effect in legacy mode
    EXPECT_EQ(logger->transfer_count(request_capture_control), 0u);
    EXPECT_EQ(logger->transfer_count(request_acknowledge_batch), 0u);
}

} // namespace
} // namespace tvr
