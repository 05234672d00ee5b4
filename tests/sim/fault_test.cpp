#include "sim/logger.h"

#include "host.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tvr::sim {
namespace {

using test::ack;
using test::call;
using test::can_frame;
using test::read_batch;
using test::start;

std::string batch_failure(const test::Reply& r)
{
    try {
        capture_batch(r.bytes.data(), r.bytes.size());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A capturing device with two frames queued.
struct Capturing : ::testing::Test {
    Logger device{model(14)};
    void SetUp() override
    {
        ASSERT_TRUE(start(device));
        device.feed(std::vector<Frame>{can_frame(1, 5), can_frame(2, 5)});
    }
};

TEST_F(Capturing, ScriptsRunPerAttemptThenAnswerNormally)
{
    device.fail_next(request_capabilities, {Fault::timeout, Fault::none, Fault::stall});
    EXPECT_EQ(call(device, capabilities_setup()).result, transfer_timeout);
    EXPECT_EQ(call(device, capabilities_setup()).result, 32);
    EXPECT_EQ(call(device, capabilities_setup()).result, transfer_stall);
    EXPECT_EQ(call(device, capabilities_setup()).result, 32);

    // A time-out changes nothing: the batch the host then gets is the first one.
    device.fail_next(request_read_batch, {Fault::timeout, Fault::timeout});
    EXPECT_EQ(call(device, read_batch_setup()).result, transfer_timeout);
    EXPECT_EQ(call(device, read_batch_setup()).result, transfer_timeout);
    EXPECT_EQ(read_batch(device).sequence, 1u);

    device.fail_always(request_identity, Fault::stall);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(call(device, identity_setup()).result, transfer_stall);
    device.clear_faults();
    EXPECT_EQ(call(device, identity_setup()).result, 12);
    EXPECT_EQ(device.transfer_count(request_identity), 6u);
}

TEST_F(Capturing, ShortAndLongReplies)
{
    device.fail_next(request_identity, {{Fault::short_reply, 1}});
    EXPECT_EQ(call(device, identity_setup()).result, 11);
    device.fail_next(request_capabilities, {{Fault::short_reply, 32}});
    EXPECT_EQ(call(device, capabilities_setup()).result, 0);
    device.fail_next(request_capture_control, {{Fault::short_reply, 2}});
    EXPECT_EQ(call(device, capture_control_setup(CaptureCommand::start)).result, 2);

    // Replies that fill wLength cannot grow: the transfer overflows.
    device.fail_next(request_identity, {Fault::long_reply});
    EXPECT_EQ(call(device, identity_setup()).result, overflow);

    device.feed(std::vector<Frame>{can_frame(1, 5), can_frame(2, 5)});
    device.fail_next(request_read_batch, {Fault::short_reply, Fault::long_reply});
    EXPECT_EQ(batch_failure(call(device, read_batch_setup())), "Truncated frame payload");
    EXPECT_EQ(batch_failure(call(device, read_batch_setup())), "Unexpected trailing capture bytes");
    EXPECT_EQ(read_batch(device).frames.size(), 2u); // the batch itself is intact

    device.fail_next(request_read_batch, {{Fault::short_reply, 1000}});
    EXPECT_EQ(batch_failure(call(device, read_batch_setup())), "Invalid capture batch format");
}

TEST(Faults, StartMainThatMovesBytes)
{
    LoggerConfig config = model(9);
    config.starts_in_bootloader = true;
    Logger device(config);
    device.fail_next(request_start_main, {{Fault::long_reply, 3}});
    EXPECT_EQ(call(device, start_main_setup(), 1000).result, 3);
    EXPECT_THROW(device.fail_next(request_start_main, {Fault::short_reply}), std::invalid_argument);
}

TEST_F(Capturing, WrongMagic)
{
    device.fail_next(request_capabilities, {Fault::wrong_magic});
    const auto caps = call(device, capabilities_setup());
    EXPECT_THROW(capture_info(caps.bytes.data(), caps.bytes.size()), std::runtime_error);
    device.fail_next(request_read_batch, {Fault::wrong_magic});
    EXPECT_EQ(batch_failure(call(device, read_batch_setup())), "Invalid capture batch format");
    EXPECT_EQ(read_batch(device).sequence, 1u);
}

TEST_F(Capturing, SequenceGap)
{
    const CaptureBatch first = read_batch(device);
    ASSERT_TRUE(ack(device, first.sequence));
    device.fail_next(request_read_batch, {{Fault::sequence_gap, 2}});
    const CaptureBatch gap = read_batch(device);
    EXPECT_EQ(gap.sequence, first.sequence + 3);
    ASSERT_TRUE(ack(device, gap.sequence));
    EXPECT_EQ(read_batch(device).sequence, gap.sequence + 1);
}

TEST(Faults, CounterBackwards)
{
    struct Case {
        std::uint32_t lost, lost_aux;
        const char* what;
    };
    for (const Case c :
         {Case{3, 4, "lost drops"}, Case{0, 4, "lost_aux drops"}, Case{0, 0, "queued above capacity"}}) {
        LoggerConfig config = model(12);
        config.initial_lost = c.lost;
        config.initial_lost_aux = c.lost_aux;
        config.capacity = 10;
        Logger device(config);
        ASSERT_TRUE(start(device));
        const CaptureBatch before = read_batch(device);
        ASSERT_TRUE(ack(device, before.sequence));
        device.fail_next(request_read_batch, {Fault::counter_backwards});
        const CaptureBatch after = read_batch(device);
        const bool invalid = after.info.lost < before.info.lost ||
                             after.info.lost_aux < before.info.lost_aux ||
                             after.info.queued > config.capacity;
        EXPECT_TRUE(invalid) << c.what;
        ASSERT_TRUE(ack(device, after.sequence));
        if (c.lost == 0 && c.lost_aux == 0) {
            EXPECT_EQ(read_batch(device).info.queued, 0u) << "only one batch overstates the queue";
        }
    }
}

TEST_F(Capturing, RateChangeLastsFromThatBatchOn)
{
    const std::uint32_t hz = read_batch(device).info.timestamp_hz;
    ASSERT_TRUE(ack(device, 1));
    device.fail_next(request_read_batch, {Fault::rate_change});
    const CaptureBatch changed = read_batch(device);
    EXPECT_EQ(changed.info.timestamp_hz, 2 * hz);
    ASSERT_TRUE(ack(device, changed.sequence));
    EXPECT_EQ(read_batch(device).info.timestamp_hz, 2 * hz);
    EXPECT_EQ(device.timestamp_hz(), 2 * hz);
}

TEST(Faults, FrameOutsideAdvertisedFeatures)
{
    struct Case {
        std::uint32_t features;
        std::uint16_t expected_flag;
    };
    for (const Case c : {Case{capture_feature_extended | capture_feature_lin, FD},
                         Case{capture_feature_extended | capture_feature_fd, LIN},
                         Case{capture_feature_fd | capture_feature_lin, Extended}}) {
        // A full queue, larger and smaller than one batch: the queue level still stays within the
        // capacity, so the extra frame is the only thing wrong with the batch.
        for (std::uint32_t capacity : {20u, 3u}) {
            LoggerConfig config = model(16);
            config.capture_features = c.features;
            config.layout = layout_fixed;
            config.capacity = capacity;
            Logger device(config);
            ASSERT_TRUE(start(device));
            for (std::uint32_t id = 0; id < capacity; ++id)
                device.feed(can_frame(id));
            device.fail_next(request_read_batch, {Fault::outside_features});
            const CaptureBatch batch = read_batch(device); // still a well-formed batch
            ASSERT_FALSE(batch.frames.empty());
            EXPECT_TRUE(batch.frames.back().flags & c.expected_flag);
            EXPECT_LE(batch.info.queued, capacity);
            ASSERT_TRUE(ack(device, batch.sequence));
            // The extra frame was never queued.
            EXPECT_EQ(device.queued(), capacity - (batch.frames.size() - 1));
        }
    }
    EXPECT_THROW(Logger(model(16)).fail_next(request_read_batch, {Fault::outside_features}),
                 std::invalid_argument);
}

TEST_F(Capturing, RefusedControlReplies)
{
    const CaptureBatch batch = read_batch(device);
    device.fail_next(request_acknowledge_batch, {Fault::refused});
    EXPECT_FALSE(ack(device, batch.sequence));
    EXPECT_EQ(device.queued(), 2u);
    EXPECT_TRUE(ack(device, batch.sequence));

    device.fail_next(request_capture_control, {Fault::refused});
    const auto refused = call(device, capture_control_setup(CaptureCommand::stop));
    EXPECT_EQ(refused.result, 4);
    EXPECT_EQ(refused.bytes[0], 0);
    EXPECT_TRUE(device.capturing());
}

TEST(Faults, BusyClaims)
{
    Logger device(model(1));
    device.busy_claims(2);
    EXPECT_FALSE(device.try_claim());
    EXPECT_FALSE(device.try_claim());
    EXPECT_TRUE(device.try_claim());
    EXPECT_TRUE(device.claimed());
    device.release();
    device.set_busy(true);
    EXPECT_FALSE(device.try_claim());
    device.set_busy(false);
    EXPECT_TRUE(device.try_claim());
    EXPECT_EQ(device.claims(), 2u);
}

TEST_F(Capturing, UnpluggedMidCapture)
{
    device.fail_next(request_read_batch, {Fault::none, Fault::unplug});
    const CaptureBatch batch = read_batch(device);
    ASSERT_TRUE(ack(device, batch.sequence));
    EXPECT_EQ(call(device, read_batch_setup()).result, no_device);
    EXPECT_FALSE(device.present());
    EXPECT_EQ(call(device, capture_control_setup(CaptureCommand::stop)).result, no_device);
    EXPECT_EQ(device.feed(can_frame(3)), 0u);
    device.plug();
    EXPECT_EQ(call(device, identity_setup()).result, 12);
}

TEST(Faults, InjectionMustFitTheRequest)
{
    Logger device(model(3));
    struct Case {
        std::uint8_t request;
        Fault fault;
    };
    const Case misfits[] = {
        {request_identity, Fault::wrong_magic},
        {request_identity, Fault::refused},
        {request_capabilities, Fault::sequence_gap},
        {request_acknowledge_batch, Fault::rate_change},
        {request_capture_control, Fault::counter_backwards},
    };
    for (const Case& c : misfits)
        EXPECT_THROW(device.fail_next(c.request, {c.fault}), std::invalid_argument) << int(c.request);
    EXPECT_THROW(device.fail_always(request_read_batch, {Fault::sequence_gap, 0}), std::invalid_argument);
}

} // namespace
} // namespace tvr::sim
