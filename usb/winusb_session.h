// A WinUSB session as the WinUSB link sees it. On Windows it is a tvr::windows_usb::Session; the
// simulated bus plays one too. Where WinUSB does not exist the opener is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tvr {

class WinusbSession {
public:
    virtual ~WinusbSession() = default;
    // Control read on endpoint 0 (bmRequestType 0x80): bytes moved, -9 for a stall (only when
    // report_stall is set), -7 for a time-out; throws windows_usb::Error otherwise.
    virtual int read(std::uint8_t request, std::span<std::uint8_t> buffer, unsigned timeout_ms,
                     std::uint16_t value, std::uint16_t index, bool report_stall) = 0;
    // The start-main-firmware request; throws with its own texts.
    virtual void start_main() = 0;
};

// Opens a WinUSB session on a device-interface path; throws windows_usb::Error (code 5, 32 or 170
// when another application holds the device).
using WinusbOpener = std::function<std::unique_ptr<WinusbSession>(const std::wstring& interface_path)>;

} // namespace tvr
