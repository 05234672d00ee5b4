// A simulated USB bus: simulated loggers reached through the USB library seam (found by IDs, bus and
// port path, opened, claimed) or through the WinUSB seam (by interface path), with a manual clock
// whose time moves only when the sessions sleep or a test advances it.
#pragma once

#include "sim/logger.h"
#include "usb/usb_system.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvr::usbsim {

class SimBus {
public:
    SimBus();
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Per-device overrides of what the library reports (0: behave normally).
    struct Quirks {
        int descriptor_result = 0; // descriptor read fails with this code
        int ports_result = 0;      // port read fails with this code
        int open_result = 0;       // open fails with this code (-3 access denied, ...)
    };

    // A logger on the library path, listed in the order added. Its ports come from its config.
    sim::Logger& add(sim::LoggerConfig config, std::uint8_t bus = 1);
    // A logger bound to WinUSB, reached by `path`.
    sim::Logger& add_winusb(sim::LoggerConfig config, std::wstring path);
    Quirks& quirks(const sim::Logger& logger);

    // The record discovery would give for a library-path logger (usb_bus left 0 as in discovery).
    Device record(const sim::Logger& logger) const;
    Device winusb_record(const sim::Logger& logger) const;

    // The system the sessions use: this bus, the manual clock, counted sleeps and yields.
    UsbSystem system();

    sim::ManualClock clock;
    int init_result = 0; // libusb_init
    int list_result = 0; // libusb_get_device_list
    // Windows error code of opening a held WinUSB device.
    unsigned long winusb_busy_code = 32;
    std::atomic<unsigned> sleeps{0};
    std::atomic<unsigned> yields{0};
    std::atomic<unsigned> contexts{0}; // library contexts alive

    struct Entry {
        std::unique_ptr<sim::Logger> logger;
        std::uint8_t bus = 1;
        std::wstring path; // WinUSB interface path, empty on the library path
        Quirks quirks;
    };

private:
    mutable std::mutex lock;
    std::deque<Entry> entries;
    Entry& entry(const sim::Logger& logger);
    const Entry& entry(const sim::Logger& logger) const;
};

} // namespace tvr::usbsim
