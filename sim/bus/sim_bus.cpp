#include "sim/bus/sim_bus.h"

#include "core/protocol.h"
#include "usb/windows_usb_error.h"

#include <algorithm>
#include <stdexcept>

namespace tvr::usbsim {
namespace {

constexpr int library_busy = -6;
constexpr int library_overflow = -8;

class SimHandle final : public LibraryHandle {
public:
    explicit SimHandle(sim::Logger& logger) : logger(logger) {}

    int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms) override
    {
        return logger.transfer(setup, buffer, timeout_ms);
    }

    int claim_interface(int) override
    {
        if (logger.try_claim()) {
            return 0;
        }
        return logger.present() ? library_busy : sim::no_device;
    }

    int release_interface(int) override
    {
        logger.release();
        return 0;
    }

private:
    sim::Logger& logger;
};

class SimDevice final : public LibraryDevice {
public:
    SimDevice(SimBus::Entry& entry) : entry(entry) {}

    int descriptor(std::uint16_t& vendor, std::uint16_t& product) override
    {
        if (entry.quirks.descriptor_result != 0) {
            return entry.quirks.descriptor_result;
        }
        const std::uint32_t id = entry.logger->usb_id();
        vendor = usb_vendor(id);
        product = usb_product(id);
        return 0;
    }

    std::uint8_t bus_number() override { return entry.bus; }

    int port_numbers(std::span<std::uint8_t> ports) override
    {
        if (entry.quirks.ports_result != 0) {
            return entry.quirks.ports_result;
        }
        const std::vector<std::uint8_t> path = entry.logger->device().ports;
        if (path.size() > ports.size()) {
            return library_overflow;
        }
        std::copy(path.begin(), path.end(), ports.begin());
        return static_cast<int>(path.size());
    }

    int open(std::unique_ptr<LibraryHandle>& handle) override
    {
        if (entry.quirks.open_result != 0) {
            return entry.quirks.open_result;
        }
        if (!entry.logger->present()) {
            return sim::no_device;
        }
        handle = std::make_unique<SimHandle>(*entry.logger);
        return 0;
    }

private:
    SimBus::Entry& entry;
};

class SimLibrary final : public UsbLibrary {
public:
    SimLibrary(std::deque<SimBus::Entry>& entries, SimBus& bus) : entries(entries), bus(bus)
    {
        ++bus.contexts;
    }
    ~SimLibrary() override { --bus.contexts; }

    int devices(std::vector<std::shared_ptr<LibraryDevice>>& list) override
    {
        if (bus.list_result != 0) {
            return bus.list_result;
        }
        list.clear();
        for (SimBus::Entry& e : entries) {
            if (e.path.empty() && e.logger->present()) {
                list.push_back(std::make_shared<SimDevice>(e));
            }
        }
        return 0;
    }

private:
    std::deque<SimBus::Entry>& entries;
    SimBus& bus;
};

// A WinUSB session on a simulated logger, failing the way the WinUSB transport does.
class SimWinusb final : public WinusbSession {
public:
    explicit SimWinusb(sim::Logger& logger) : logger(logger) {}
    ~SimWinusb() override { logger.release(); }

    int read(std::uint8_t request, std::span<std::uint8_t> buffer, unsigned timeout_ms, std::uint16_t value,
             std::uint16_t index, bool report_stall) override
    {
        const ControlSetup setup{request_type_in, request, value, index,
                                 static_cast<std::uint16_t>(buffer.size())};
        const int result = logger.transfer(setup, buffer, timeout_ms);
        if (result == transfer_stall && !report_stall) {
            throw windows_usb::Error("Read selected logger device", 31);
        }
        if (result < 0 && result != transfer_timeout && result != transfer_stall) {
            throw windows_usb::Error("Read selected logger device", 22); // device gone
        }
        return result;
    }

    void start_main() override
    {
        const int result = logger.transfer(start_main_setup(), {}, start_main_timeout_ms);
        if (result < 0) {
            throw windows_usb::Error(
                "Main firmware start was not confirmed; Scan USB to check mode before trying again", 31);
        }
        if (result > 0) {
            throw std::runtime_error("Unexpected main firmware start response; Scan USB to check mode");
        }
    }

private:
    sim::Logger& logger;
};

} // namespace

SimBus::SimBus() = default;

sim::Logger& SimBus::add(sim::LoggerConfig config, std::uint8_t bus)
{
    std::lock_guard hold(lock);
    entries.push_back({std::make_unique<sim::Logger>(std::move(config), clock.clock()), bus, {}, {}});
    return *entries.back().logger;
}

sim::Logger& SimBus::add_winusb(sim::LoggerConfig config, std::wstring path)
{
    std::lock_guard hold(lock);
    entries.push_back(
        {std::make_unique<sim::Logger>(std::move(config), clock.clock()), 1, std::move(path), {}});
    return *entries.back().logger;
}

SimBus::Entry& SimBus::entry(const sim::Logger& logger)
{
    for (Entry& e : entries) {
        if (e.logger.get() == &logger) {
            return e;
        }
    }
    throw std::invalid_argument("logger is not on this bus");
}

const SimBus::Entry& SimBus::entry(const sim::Logger& logger) const
{
    return const_cast<SimBus*>(this)->entry(logger);
}

SimBus::Quirks& SimBus::quirks(const sim::Logger& logger)
{
    return entry(logger).quirks;
}

Device SimBus::record(const sim::Logger& logger) const
{
    Device d = logger.device();
    d.usb_bus = 0;
    return d;
}

Device SimBus::winusb_record(const sim::Logger& logger) const
{
    Device d = logger.device();
    d.usb_bus = 0;
    d.winusb = true;
    d.interface_path = entry(logger).path;
    return d;
}

UsbSystem SimBus::system()
{
    UsbSystem s;
    s.open_library = [this](std::unique_ptr<UsbLibrary>& out) {
        if (init_result != 0) {
            return init_result;
        }
        out = std::make_unique<SimLibrary>(entries, *this);
        return 0;
    };
    s.open_winusb = [this](const std::wstring& path) -> std::unique_ptr<WinusbSession> {
        for (Entry& e : entries) {
            if (!e.path.empty() && e.path == path && e.logger->present()) {
                if (!e.logger->try_claim()) {
                    throw windows_usb::Error(
                        "Access selected logger device (another application may be using this module)",
                        winusb_busy_code);
                }
                return std::make_unique<SimWinusb>(*e.logger);
            }
        }
        throw windows_usb::Error("Open selected logger device", 2);
    };
    s.now = clock.clock();
    s.sleep = [this](std::chrono::milliseconds d) {
        ++sleeps;
        clock.advance(d);
    };
    s.yield = [this] { ++yields; };
    return s;
}

} // namespace tvr::usbsim
