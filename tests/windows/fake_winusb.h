// Plays one WinUSB device behind the process-wide call table of the WinUSB transport (the real
// WinUSB functions are not usable under an emulator) and records what the transport asked for.
// The real table is restored when the fake goes away.
#pragma once

#include "core/control_transfer.h"
#include "usb/windows_usb.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tvr::test {

class FakeWinusb {
public:
    FakeWinusb();
    ~FakeWinusb();
    FakeWinusb(const FakeWinusb&) = delete;
    FakeWinusb& operator=(const FakeWinusb&) = delete;

    // Behaviour. An error code of 0 lets the call succeed.
    DWORD open_error = 0;
    unsigned open_failures = ~0u; // how many opens fail with open_error before they succeed
    DWORD initialize_error = 0;
    DWORD policy_error = 0;
    DWORD transfer_error = 0;
    ULONG transfer_moved = 0;
    // When set, answers every control transfer instead of the two fields above.
    ControlEndpoint* device = nullptr;

    // What happened, in order: "open", "initialize", "policy", "transfer", "free", "close",
    // "sleep <ms>", "yield".
    std::vector<std::string> events;
    std::wstring path;
    DWORD access = 0, share = 0, disposition = 0, flags = 0;
    UCHAR policy_pipe = 0xFF;
    ULONG policy_type = 0, policy_length = 0, policy_value = 0;
    WINUSB_SETUP_PACKET setup{};
    bool buffer_given = false;
    ULONG buffer_length = 0;

    // The steady clock the tests hand to the sessions; the table's Sleep advances it.
    std::chrono::steady_clock::time_point now{};

    unsigned count(const std::string& event) const;

    static inline const HANDLE file_handle = reinterpret_cast<HANDLE>(0x4711);
    static inline const WINUSB_INTERFACE_HANDLE usb_handle =
        reinterpret_cast<WINUSB_INTERFACE_HANDLE>(0x4712);

private:
    windows_usb::Calls saved;
};

} // namespace tvr::test
