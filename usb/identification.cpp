#include "usb/identification.h"

#include "core/protocol.h"
#include "usb/command_session.h"
#include "usb/usb_error.h"

#include <array>
#include <stdexcept>

namespace tvr {
namespace {

DeviceInfo read_identity(CommandSession& session)
{
    std::array<std::uint8_t, identity_reply_size> reply{};
    const int result = session.read(identity_setup(), reply, identity_timeout_ms);
    check(result, "Identify selected device");
    if (result != identity_reply_size) {
        throw std::runtime_error("Device returned an incomplete identity; mode was not changed");
    }
    return device_info(reply.data());
}

} // namespace

DeviceInfo identify(const Device& device)
{
    return identify(device, default_usb_system());
}

DeviceInfo identify(const Device& device, const UsbSystem& system)
{
    CommandSession session(device, system);
    return read_identity(session);
}

void start_main(const Device& device, const DeviceInfo& expected)
{
    start_main(device, expected, default_usb_system());
}

void start_main(const Device& device, const DeviceInfo& expected, const UsbSystem& system)
{
    if (!is_bootloader(device)) {
        throw std::runtime_error("Start main is available only for a selected bootloader");
    }
    CommandSession session(device, system);
    const DeviceInfo info = read_identity(session);
    if (info != expected) {
        throw std::runtime_error("Bootloader identity changed; Scan USB again. No start request was sent.");
    }
    if (protocol_word(info) != 1) {
        throw std::runtime_error("Start main requires bootloader protocol 1.0.");
    }
    session.start_main();
}

} // namespace tvr
