#include "sim/logger.h"

#include "core/legacy.h"
#include "host.h"
#include "sim/encode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tvr::sim {
namespace {

using namespace std::chrono_literals;
using test::ack;
using test::call;
using test::can_frame;
using test::read_batch;
using test::start;

TEST(Logger, ModernCaptureFlow)
{
    LoggerConfig config = model(3);
    config.timestamp_hz = 1000000;
    config.capacity = 100;
    Logger device(config);

    const auto caps = call(device, capabilities_setup());
    ASSERT_EQ(caps.result, 32);
    EXPECT_EQ(capture_info(caps.bytes.data(), caps.bytes.size()),
              (CaptureInfo{1000000, config.capture_features, 100, 0, 0, 0}));

    ASSERT_TRUE(start(device));
    EXPECT_TRUE(device.capturing());
    EXPECT_EQ(device.feed(std::vector<Frame>{can_frame(1), can_frame(2), can_frame(3)}), 3u);

    const CaptureBatch first = read_batch(device);
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_TRUE(first.status_flag);
    EXPECT_EQ(first.info.queued, 3u);
    ASSERT_EQ(first.frames.size(), 3u);
    EXPECT_EQ(first.frames[2].id, 3u);

    // Until it is acknowledged the same batch comes again, even with new traffic queued.
    device.feed(can_frame(4));
    const CaptureBatch again = read_batch(device);
    EXPECT_EQ(again.sequence, 1u);
    EXPECT_EQ(again.frames.size(), 3u);

    EXPECT_FALSE(ack(device, 2));
    EXPECT_TRUE(ack(device, 1));
    EXPECT_TRUE(ack(device, 1)); // a repeated acknowledgement is harmless
    EXPECT_EQ(device.queued(), 1u);

    const CaptureBatch second = read_batch(device);
    EXPECT_EQ(second.sequence, 2u);
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0].id, 4u);
    EXPECT_TRUE(ack(device, 2));

    const CaptureBatch idle = read_batch(device);
    EXPECT_EQ(idle.sequence, 3u); // empty batches are numbered like any other
    EXPECT_TRUE(idle.frames.empty());
    EXPECT_EQ(idle.info.queued, 0u);
}

TEST(Logger, FullQueueCountsLosses)
{
    LoggerConfig config = model(5);
    config.capacity = 4;
    Logger device(config);
    ASSERT_TRUE(start(device));
    for (std::uint32_t id = 1; id <= 6; ++id)
        device.feed(can_frame(id));
    device.overrun(3);
    EXPECT_EQ(device.queued(), 4u);
    EXPECT_EQ(device.lost(), 2u);

    const CaptureBatch batch = read_batch(device);
    EXPECT_EQ(batch.info.lost, 2u);
    EXPECT_EQ(batch.info.lost_aux, 3u);
    EXPECT_EQ(batch.info.queued, 4u);
    EXPECT_EQ(batch.frames.back().id, 4u); // the newest frames were the ones lost

    // The outstanding batch still occupies the queue until it is acknowledged.
    device.feed(can_frame(7));
    EXPECT_EQ(device.lost(), 3u);
    ASSERT_TRUE(ack(device, batch.sequence));
    device.feed(can_frame(8));
    EXPECT_EQ(device.queued(), 1u);
    EXPECT_EQ(read_batch(device).info.lost, 3u); // cumulative
}

TEST(Logger, BatchesFillAtMost1024Bytes)
{
    struct Case {
        std::uint16_t layout;
        std::size_t per_batch;
    };
    for (const Case c : {Case{layout_compact, 41}, Case{layout_fixed, 12}}) {
        LoggerConfig config = model(20);
        config.layout = c.layout;
        Logger device(config);
        ASSERT_TRUE(start(device));
        for (std::uint32_t id = 0; id < 100; ++id)
            device.feed(can_frame(id));
        std::uint32_t next_id = 0;
        while (next_id < 100) {
            const CaptureBatch batch = read_batch(device);
            ASSERT_FALSE(batch.frames.empty());
            EXPECT_EQ(batch.frames.size(), std::min<std::size_t>(c.per_batch, 100 - next_id));
            for (const Frame& f : batch.frames)
                EXPECT_EQ(f.id, next_id++);
            ASSERT_TRUE(ack(device, batch.sequence));
        }
        EXPECT_EQ(device.queued(), 0u);
    }
}

TEST(Logger, CaptureModeDecidesWhatIsQueued)
{
    Frame lin = can_frame(0x10, 2, LIN);
    Frame fd = can_frame(0x10, 12, FD);
    Frame ext = can_frame(0x10000, 8, Extended);

    LoggerConfig config = model(11);
    Logger device(config);
    EXPECT_EQ(device.feed(can_frame(1)), 0u); // nothing is captured before the start

    ASSERT_TRUE(start(device));
    EXPECT_EQ(device.feed(lin), 0u);
    EXPECT_EQ(device.feed(fd), 1u);
    EXPECT_EQ(device.feed(ext), 1u);

    ASSERT_TRUE(start(device, 19200));
    EXPECT_EQ(device.lin_baud(), 19200);
    EXPECT_EQ(device.queued(), 0u); // a new start begins with an empty queue
    EXPECT_EQ(device.feed(fd), 0u);
    EXPECT_EQ(device.feed(lin), 1u);

    EXPECT_FALSE(start(device, 4800));

    config.capture_features = 0;
    Logger plain(config);
    EXPECT_FALSE(start(plain, 9600));
    ASSERT_TRUE(start(plain));
    EXPECT_EQ(plain.feed(fd), 0u);
    EXPECT_EQ(plain.feed(ext), 0u);
    EXPECT_EQ(plain.feed(can_frame(0x7FF)), 1u);
}

TEST(Logger, StopKeepsQueuedFramesAndTeardownDropsThem)
{
    LoggerConfig config = model(8);
    config.first_sequence = 0xFFFFFFFF;
    Logger device(config);
    ASSERT_TRUE(start(device));
    device.feed(can_frame(1));
    ASSERT_TRUE(call(device, capture_control_setup(CaptureCommand::stop)).bytes[0] == 1);
    EXPECT_FALSE(device.capturing());
    EXPECT_EQ(device.feed(can_frame(2)), 0u);

    const CaptureBatch held = read_batch(device);
    EXPECT_EQ(held.sequence, 0xFFFFFFFFu);
    EXPECT_FALSE(held.status_flag);
    ASSERT_EQ(held.frames.size(), 1u);
    ASSERT_TRUE(ack(device, held.sequence));
    EXPECT_EQ(read_batch(device).sequence, 1u); // 0 is skipped

    ASSERT_TRUE(start(device));
    device.feed(can_frame(3));
    ASSERT_TRUE(test::accepted(call(device, capture_control_setup(CaptureCommand::teardown))));
    EXPECT_EQ(device.queued(), 0u);
    EXPECT_FALSE(device.capturing());
}

TEST(Logger, BootloaderStartsMainFirmwareAndComesBack)
{
    ManualClock clock;
    LoggerConfig config = model(9);
    config.starts_in_bootloader = true;
    config.serial = "A7";
    config.reboot_delay = 1500ms;
    Logger device(config, clock.clock());

    EXPECT_EQ(device.usb_id(), bootloader_usb_id);
    const Device listed = device.device();
    EXPECT_TRUE(is_bootloader(listed));
    EXPECT_EQ(listed.display_label, "Nelvar bootloader  A7");

    const auto identity = call(device, identity_setup());
    ASSERT_EQ(identity.result, 12);
    EXPECT_EQ(device_info(identity.bytes.data()), config.bootloader_identity);
    EXPECT_EQ(call(device, capabilities_setup()).result, transfer_stall);
    EXPECT_EQ(call(device, read_batch_setup()).result, transfer_stall);

    EXPECT_EQ(call(device, start_main_setup(), 1000).result, 0);
    EXPECT_EQ(device.start_main_requests(), 1u);
    EXPECT_FALSE(device.present());
    EXPECT_EQ(call(device, identity_setup()).result, no_device);
    EXPECT_FALSE(device.try_claim());

    clock.advance(1499ms);
    EXPECT_FALSE(device.present());
    clock.advance(1ms);
    EXPECT_TRUE(device.present());
    EXPECT_FALSE(device.in_bootloader());
    EXPECT_EQ(device.usb_id(), make_usb_id(maker_vendor_id, 0x0109));

    Device back = device.device();
    const auto main_identity = call(device, identity_setup());
    ASSERT_EQ(main_identity.result, 12);
    const DeviceInfo info = capture_device_info(back, main_identity.bytes.data(), main_identity.bytes.size());
    apply_device_info(back, info);
    EXPECT_EQ(back.display_label, "Harrier Core  A7");
    EXPECT_EQ(call(device, capabilities_setup()).result, 32);
    EXPECT_EQ(call(device, start_main_setup(), 1000).result,
              transfer_stall); // only the bootloader starts main
}

TEST(Logger, MainFirmwareThatKeepsBootloaderIds)
{
    LoggerConfig config = model(7);
    config.main_identity = {7, 1, 0x01000100};
    config.main_keeps_bootloader_ids = true;
    Logger device(config);
    Device d = device.device();
    EXPECT_EQ(d.usb_id, bootloader_usb_id);
    const auto identity = call(device, identity_setup());
    apply_device_info(d, capture_device_info(d, identity.bytes.data(), identity.bytes.size()));
    EXPECT_TRUE(d.main_confirmed);
    EXPECT_EQ(d.display_label, "Harrier Max");
}

TEST(Logger, LegacyDeviceDeliversRecords)
{
    LoggerConfig config = model(10);
    config.legacy = true;
    Logger device(config);
    EXPECT_EQ(call(device, capabilities_setup()).result, transfer_stall);
    EXPECT_EQ(call(device, capture_control_setup(CaptureCommand::start)).result, transfer_stall);
    EXPECT_EQ(call(device, read_batch_setup()).result, transfer_stall);

    EXPECT_EQ(call(device, legacy_read_setup(), 100).result, 0); // nothing yet: an empty reply
    Frame tx = can_frame(0x321, 2, Tx);
    tx.bus = 1;
    EXPECT_EQ(device.feed(can_frame(0x10, 12, FD)), 0u); // no legacy record can carry it
    EXPECT_EQ(device.feed(can_frame(0x1234, 8, Extended)), 0u);
    for (std::uint32_t id = 0; id < 70; ++id)
        device.feed(id == 1 ? tx : can_frame(id, 3));

    const auto first = call(device, legacy_read_setup(), 100);
    ASSERT_EQ(first.result, 1024);
    const std::vector<Frame> frames =
        decode(first.bytes.data(), static_cast<std::uint32_t>(first.bytes.size())).frames;
    ASSERT_EQ(frames.size(), 64u);
    EXPECT_EQ(frames[1].id, 0x321u);
    EXPECT_TRUE(frames[1].tx);
    EXPECT_EQ(frames[1].bus, 1);
    EXPECT_EQ(frames[63].id, 63u);
    EXPECT_EQ(call(device, legacy_read_setup(), 100).result, 6 * 16);
}

TEST(Logger, MalformedRequestsStall)
{
    Logger device(model(4));
    ControlSetup identity_long = identity_setup();
    identity_long.length = 13;
    ControlSetup identity_out = identity_setup();
    identity_out.request_type = request_type_out;
    ControlSetup batch_short = read_batch_setup();
    batch_short.length = 512;
    ControlSetup caps_value = capabilities_setup();
    caps_value.value = 1;
    ControlSetup control_three = capture_control_setup(CaptureCommand::stop);
    control_three.value = 3;
    ControlSetup stop_with_baud = capture_control_setup(CaptureCommand::stop, 9600);
    ControlSetup ack_long = acknowledge_setup(1);
    ack_long.length = 8;
    ControlSetup unknown{request_type_in, 99, 0, 0, 4};
    for (const ControlSetup& s : {identity_long, identity_out, batch_short, caps_value, control_three,
                                  stop_with_baud, ack_long, unknown})
        EXPECT_EQ(call(device, s).result, transfer_stall) << int(s.request);

    std::vector<std::uint8_t> small(4);
    EXPECT_THROW(device.transfer(read_batch_setup(), small, 500), std::invalid_argument);
}

TEST(Logger, EveryModelPassesTheCaptureIdentityCheck)
{
    for (unsigned id = 1; id <= hardware_model_count; ++id) {
        Logger device(model(id));
        Device d = device.device();
        const auto reply = call(device, identity_setup());
        const DeviceInfo info = capture_device_info(d, reply.bytes.data(), reply.bytes.size());
        EXPECT_EQ(info.hardware_id, id);
        apply_device_info(d, info);
        EXPECT_EQ(d.display_label, hardware_name(id));
    }
}

TEST(Logger, PlugPowersUpAfresh)
{
    LoggerConfig config = model(2);
    config.initial_lost = 5;
    config.starts_in_bootloader = true;
    ManualClock clock;
    Logger device(config, clock.clock());
    ASSERT_EQ(call(device, start_main_setup(), 1000).result, 0);
    clock.advance(config.reboot_delay);
    ASSERT_TRUE(start(device));
    device.feed(can_frame(1));
    device.unplug();
    EXPECT_FALSE(device.present());
    EXPECT_EQ(device.feed(can_frame(2)), 0u);
    device.plug();
    EXPECT_TRUE(device.in_bootloader());
    EXPECT_FALSE(device.capturing());
    EXPECT_EQ(device.queued(), 0u);
    EXPECT_EQ(device.lost(), 5u);
}

TEST(Logger, PatternTrafficFollowsTheClock)
{
    ManualClock clock;
    LoggerConfig config = model(17);
    config.timestamp_hz = 1000;
    config.capacity = 100000;
    Logger device(config, clock.clock());
    device.set_source(std::make_unique<PatternTraffic>(1000));
    ASSERT_TRUE(start(device));
    clock.advance(1s);
    device.pump();
    EXPECT_EQ(device.queued(), 800u); // every fifth pattern frame is LIN, not captured in CAN mode

    std::vector<Frame> got;
    while (got.size() < 800) {
        const CaptureBatch batch = read_batch(device);
        ASSERT_FALSE(batch.frames.empty());
        got.insert(got.end(), batch.frames.begin(), batch.frames.end());
        ASSERT_TRUE(ack(device, batch.sequence));
    }
    // Frame n arrives at n ms: at 1000 Hz its tick is n. All validate; the kinds all appear.
    EXPECT_EQ(got[0].raw_tick, 0u);
    EXPECT_EQ(got[4].raw_tick, 5u);
    std::uint16_t seen = 0;
    for (const Frame& f : got) {
        validate(f);
        seen |= f.flags;
    }
    EXPECT_EQ(seen, Extended | FD | BRS | RTR | Tx);
}

TEST(Logger, HostThreadReadsWhileTrafficIsFed)
{
    LoggerConfig config = model(21);
    config.capacity = 1 << 20;
    Logger device(config);
    ASSERT_TRUE(start(device));
    constexpr std::uint32_t total = 20000;
    std::atomic<bool> fed{false};
    std::vector<std::uint32_t> ids;
    std::thread host([&] {
        std::uint32_t pending = 0;
        for (;;) {
            if (pending != 0 && !ack(device, pending))
                return;
            const bool done = fed.load();
            const CaptureBatch batch = read_batch(device);
            pending = batch.sequence;
            for (const Frame& f : batch.frames)
                ids.push_back(f.id);
            if (done && batch.frames.empty())
                return;
        }
    });
    for (std::uint32_t id = 0; id < total; ++id)
        device.feed(can_frame(id % 0x800, 8, 0, id));
    fed = true;
    host.join();
    ASSERT_EQ(ids.size(), total);
    for (std::uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(ids[i], i % 0x800);
    EXPECT_EQ(device.lost(), 0u);
}

} // namespace
} // namespace tvr::sim
