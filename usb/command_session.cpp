#include "usb/command_session.h"

#include "usb/link.h"

#include <stdexcept>

namespace tvr {

CommandSession::CommandSession(const Device& device) : CommandSession(device, default_usb_system()) {}

CommandSession::CommandSession(const Device& device, const UsbSystem& system)
    : link(open_link(device, system, LinkUse::command))
{
    if (const auto held_elsewhere = link->claim()) {
        throw std::runtime_error(*held_elsewhere); // not expected: a command link throws itself
    }
}

CommandSession::~CommandSession()
{
    link->release();
}

int CommandSession::read(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms)
{
    if (buffer.size() < setup.length) {
        throw std::logic_error("CommandSession::read: buffer shorter than wLength");
    }
    return link->transfer(setup, buffer.first(setup.length), timeout_ms, false);
}

void CommandSession::start_main()
{
    link->start_main();
}

} // namespace tvr
