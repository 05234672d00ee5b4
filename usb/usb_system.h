// Everything the sessions take from the system: the two transports, the steady clock, the sleep of
// the busy-wait and the yield after each release. Tests replace any of them.
#pragma once

#include "usb/library.h"
#include "usb/winusb_session.h"

#include <chrono>
#include <functional>

namespace tvr {

struct UsbSystem {
    LibraryOpener open_library; // empty when the build has no USB library
    WinusbOpener open_winusb;   // empty where WinUSB does not exist
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void()> yield;
};

// libusb (when built with it), WinUSB (on Windows), the steady clock, thread sleep and yield.
UsbSystem default_usb_system();

namespace detail {
// Provided once per platform (platform_posix.cpp, platform_win.cpp) and per library build.
LibraryOpener platform_library_opener();
WinusbOpener platform_winusb_opener();
void platform_sleep(std::chrono::milliseconds duration);
void platform_yield();
} // namespace detail

} // namespace tvr
