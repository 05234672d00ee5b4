// The WinUSB transport through its table of operating-system calls: opening and releasing, the
// mapping of every outcome of a control transfer, the start of main firmware, the busy-wait of a
// capture session's claim, and whole sessions against the simulated logger.
#include "core/protocol.h"
#include "fake_winusb.h"
#include "sim/logger.h"
#include "support.h"
#include "usb/command_session.h"
#include "usb/link.h"
#include "usb/usb.h"
#include "usb/usb_error.h"
#include "usb/usb_impl.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

using test::error_text;
using test::FakeWinusb;
using Events = std::vector<std::string>;

const std::wstring interface_path =
    L"\\\\?\\usb#vid_33d7&pid_0109#sn42#{6b5c0e0f-2b4a-4f1e-9d43-5a4be4b0a0c1}";

TEST(WinusbSession, OpensThePathForOverlappedSharedAccessAndFreesBeforeClosing)
{
    FakeWinusb fake;
    {
        windows_usb::Session session(interface_path);
        EXPECT_EQ(fake.path, interface_path);
        EXPECT_EQ(fake.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
        EXPECT_EQ(fake.share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
        EXPECT_EQ(fake.disposition, static_cast<DWORD>(OPEN_EXISTING));
        EXPECT_TRUE(fake.flags & FILE_FLAG_OVERLAPPED);
    }
    EXPECT_EQ(fake.events, (Events{"open", "initialize", "free", "close"}));
}

TEST(WinusbSession, OpenFailuresCarryTheWindowsCodeAndLeaveNothingOpen)
{
    struct Case {
        DWORD open_error, initialize_error;
        const char* message;
        Events events;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 0, "Open selected logger device (Windows USB error 2)", {"open"}},
        {ERROR_ACCESS_DENIED, 0, "Open selected logger device (Windows USB error 5)", {"open"}},
        {0,
         ERROR_BUSY,
         "Access selected logger device (another application may be using this module) (Windows USB error "
         "170)",
         {"open", "initialize", "close"}},
    };
    for (const Case& c : cases) {
        FakeWinusb fake;
        fake.open_error = c.open_error;
        fake.initialize_error = c.initialize_error;
        try {
            windows_usb::Session session(interface_path);
            ADD_FAILURE() << c.message;
        } catch (const windows_usb::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.code, c.open_error + c.initialize_error);
        }
        EXPECT_EQ(fake.events, c.events) << c.message;
    }
}

TEST(WinusbSession, ReadSetsTheTimeoutOfPipeZeroThenIssuesTheVendorRead)
{
    FakeWinusb fake;
    fake.transfer_moved = 12;
    windows_usb::Session session(interface_path);
    std::array<std::uint8_t, 64> buffer{};
    EXPECT_EQ(session.read(request_identity, std::span(buffer).first(12), 250, 0x1234, 0x0002, false), 12);
    EXPECT_EQ(fake.policy_pipe, 0);
    EXPECT_EQ(fake.policy_type, static_cast<ULONG>(PIPE_TRANSFER_TIMEOUT));
    EXPECT_EQ(fake.policy_length, 4u);
    EXPECT_EQ(fake.policy_value, 250u);
    EXPECT_EQ(fake.setup.RequestType, 0x80);
    EXPECT_EQ(fake.setup.Request, request_identity);
    EXPECT_EQ(fake.setup.Value, 0x1234);
    EXPECT_EQ(fake.setup.Index, 0x0002);
    EXPECT_EQ(fake.setup.Length, 12);
    EXPECT_EQ(fake.buffer_length, 12u);
    EXPECT_EQ(fake.events, (Events{"open", "initialize", "policy", "transfer"}));
}

TEST(WinusbSession, TransferFailuresMapToStallTimeoutOrError)
{
    struct Case {
        DWORD code;
        bool report_stall;
        std::optional<int> result; // empty: throws "Read selected logger device" with the code
    };
    const Case cases[] = {
        {ERROR_GEN_FAILURE, true, transfer_stall},    // 31: the device stalled
        {ERROR_GEN_FAILURE, false, std::nullopt},     // a stall nobody expects is a failure
        {ERROR_SEM_TIMEOUT, false, transfer_timeout}, // 121
        {ERROR_SEM_TIMEOUT, true, transfer_timeout},
        {ERROR_TIMEOUT, false, transfer_timeout},           // 1460
        {ERROR_OPERATION_ABORTED, false, transfer_timeout}, // 995
        {ERROR_ACCESS_DENIED, true, std::nullopt},          // 5: busy codes count only when opening
        {ERROR_SHARING_VIOLATION, false, std::nullopt},     // 32
        {ERROR_BUSY, false, std::nullopt},                  // 170
        {ERROR_DEVICE_NOT_CONNECTED, true, std::nullopt},   // 1167
        {ERROR_INVALID_PARAMETER, false, std::nullopt},     // 87
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Windows error " + std::to_string(c.code) + (c.report_stall ? " reporting stalls" : ""));
        FakeWinusb fake;
        fake.transfer_error = c.code;
        windows_usb::Session session(interface_path);
        std::array<std::uint8_t, 16> buffer{};
        if (c.result) {
            EXPECT_EQ(session.read(request_capabilities, buffer, 100, 0, 0, c.report_stall), *c.result);
            continue;
        }
        try {
            session.read(request_capabilities, buffer, 100, 0, 0, c.report_stall);
            ADD_FAILURE() << "no error";
        } catch (const windows_usb::Error& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(std::string(e.what()),
                      "Read selected logger device (Windows USB error " + std::to_string(c.code) + ")");
        }
    }
}

TEST(WinusbSession, TimeoutPolicyFailureStopsTheRead)
{
    FakeWinusb fake;
    fake.policy_error = ERROR_INVALID_HANDLE;
    windows_usb::Session session(interface_path);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(error_text([&] { session.read(request_identity, buffer, 100, 0, 0, true); }),
              "Set logger USB timeout (Windows USB error 6)");
    EXPECT_EQ(fake.count("transfer"), 0u);
}

TEST(WinusbSession, StartMainFirmware)
{
    struct Case {
        DWORD policy_error, transfer_error;
        ULONG moved;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 0, "no error"},
        {0, 0, 1, "Unexpected main firmware start response; Scan USB to check mode"},
        {0, ERROR_GEN_FAILURE, 0,
         "Main firmware start was not confirmed; Scan USB to check mode before trying again (Windows USB "
         "error 31)"},
        {0, ERROR_SEM_TIMEOUT, 0,
         "Main firmware start was not confirmed; Scan USB to check mode before trying again (Windows USB "
         "error 121)"},
        {ERROR_INVALID_HANDLE, 0, 0, "Set main firmware start timeout (Windows USB error 6)"},
    };
    for (const Case& c : cases) {
        FakeWinusb fake;
        fake.policy_error = c.policy_error;
        fake.transfer_error = c.transfer_error;
        fake.transfer_moved = c.moved;
        windows_usb::Session session(interface_path);
        EXPECT_EQ(error_text([&] { session.start_main(); }), c.message);
        EXPECT_EQ(fake.policy_value, 1000u);
        if (c.policy_error == 0) {
            EXPECT_EQ(fake.setup.RequestType, 0x00);
            EXPECT_EQ(fake.setup.Request, 18);
            EXPECT_EQ(fake.setup.Value, 1);
            EXPECT_EQ(fake.setup.Index, 0);
            EXPECT_EQ(fake.setup.Length, 0);
            EXPECT_FALSE(fake.buffer_given);
            EXPECT_EQ(fake.buffer_length, 0u);
        }
    }
}

// A capture session's claim with the platform's system, whose clock the fake drives.
UsbSystem fake_system(FakeWinusb& fake)
{
    UsbSystem system = default_usb_system();
    system.now = [&fake] { return fake.now; };
    return system;
}

// The record discovery gives a logger bound to WinUSB.
Device winusb_device(std::uint32_t usb_id = make_usb_id(maker_vendor_id, 0x0109))
{
    Device device;
    device.usb_id = usb_id;
    device.interface_path = interface_path;
    device.winusb = true;
    return device;
}

// A capture session's state with its link to the WinUSB device, nothing claimed yet.
void open_capture_link(Usb::Impl& impl)
{
    impl.link = open_link(winusb_device(), impl.system, LinkUse::capture);
}

TEST(WinusbAccess, HeldDeviceIsUnavailableAtOnceWithoutWaitAndAfterOneSecondWithWait)
{
    struct Case {
        DWORD open_error, initialize_error;
        const char* message;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, 0, "Open selected logger device (Windows USB error 5)"},
        {ERROR_SHARING_VIOLATION, 0, "Open selected logger device (Windows USB error 32)"},
        {0, ERROR_BUSY,
         "Access selected logger device (another application may be using this module) (Windows USB error "
         "170)"},
        {0, ERROR_ACCESS_DENIED,
         "Access selected logger device (another application may be using this module) (Windows USB error "
         "5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const bool wait : {false, true}) {
            FakeWinusb fake;
            fake.open_error = c.open_error;
            fake.initialize_error = c.initialize_error;
            Usb::Impl impl(fake_system(fake));
            open_capture_link(impl);
            const auto start = fake.now;
            try {
                impl.acquire_access(wait);
                ADD_FAILURE() << "a held device was acquired";
            } catch (const UsbAccessUnavailable& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            const unsigned sleeps = fake.count("sleep 5");
            EXPECT_EQ(sleeps, wait ? 200u : 0u); // every 5 ms until one second has passed
            EXPECT_EQ(fake.now - start, wait ? std::chrono::seconds(1) : std::chrono::seconds(0));
            EXPECT_EQ(fake.count("open"), sleeps + 1);
            EXPECT_EQ(fake.count("open"), fake.count("close") + (c.open_error ? fake.count("open") : 0));
        }
    }
}

TEST(WinusbAccess, OtherOpenErrorsPropagateUnchanged)
{
    FakeWinusb fake;
    fake.open_error = ERROR_FILE_NOT_FOUND;
    Usb::Impl impl(fake_system(fake));
    open_capture_link(impl);
    try {
        impl.acquire_access(true);
        ADD_FAILURE() << "no error";
    } catch (const UsbAccessUnavailable&) {
        ADD_FAILURE() << "a missing device is not a held one";
    } catch (const windows_usb::Error& e) {
        EXPECT_EQ(e.code, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_EQ(fake.count("open"), 1u);
    EXPECT_EQ(fake.count("sleep 5"), 0u);
}

TEST(WinusbAccess, ReleasedDeviceIsAcquiredAndEveryReleaseYieldsOnce)
{
    FakeWinusb fake;
    fake.open_error = ERROR_SHARING_VIOLATION;
    fake.open_failures = 3;
    Usb::Impl impl(fake_system(fake));
    open_capture_link(impl);
    {
        Usb::Impl::Access access(impl, true);
        EXPECT_EQ(fake.events,
                  (Events{"open", "sleep 5", "open", "sleep 5", "open", "sleep 5", "open", "initialize"}));
        fake.events.clear();
    }
    EXPECT_EQ(fake.events, (Events{"free", "close", "yield"}));
}

TEST(WinusbCapture, CapturesFromTheSimulatedLoggerOverWinusb)
{
    FakeWinusb fake;
    sim::Logger logger(sim::model(9), [&fake] { return fake.now; });
    fake.device = &logger;
    Usb usb(winusb_device(), 0, fake_system(fake));
    EXPECT_TRUE(usb.modern());
    EXPECT_EQ(usb.hardware_id(), 9u);
    Frame frame;
    frame.id = 0x123;
    frame.length = 2;
    frame.data[0] = 0xAB;
    logger.feed(frame);
    std::vector<Frame> got;
    for (int i = 0; i < 3 && got.empty(); ++i) {
        got = usb.read();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 0x123u);
    EXPECT_EQ(got[0].data[0], 0xAB);
    usb.stop();
    // Each operation opened and released the device; nothing stays open between them.
    EXPECT_GT(fake.count("open"), 2u);
    EXPECT_EQ(fake.count("open"), fake.count("close"));
    EXPECT_EQ(fake.count("initialize"), fake.count("free"));
}

TEST(WinusbCapture, CommandSessionIdentifiesAndStartsMainFirmware)
{
    FakeWinusb fake;
    sim::LoggerConfig config = sim::model(9);
    config.starts_in_bootloader = true;
    sim::Logger logger(config, [&fake] { return fake.now; });
    fake.device = &logger;
    {
        CommandSession session(winusb_device(bootloader_usb_id));
        std::array<std::uint8_t, identity_reply_size> reply{};
        ASSERT_EQ(session.read(identity_setup(), reply, 500), static_cast<int>(identity_reply_size));
        EXPECT_EQ(device_info(reply.data()), config.bootloader_identity);
        session.start_main();
    }
    EXPECT_EQ(fake.count("open"), 1u);
    EXPECT_EQ(fake.events.back(), "close");
    EXPECT_EQ(fake.count("free"), 1u);
}

} // namespace
} // namespace tvr
