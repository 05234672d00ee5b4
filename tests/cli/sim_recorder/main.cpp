// tracelet-record on simulated loggers, for the end-to-end tests: the same program, with the USB
// library seam and discovery pointed at loggers described by the environment variable TVR_SIM.
//
// TVR_SIM holds one logger per ';'-separated entry, each a list of space-separated settings:
//   model=N         hardware ID (default 9)            serial=S      serial number
//   port=P          USB port number (default: entry number + 1)
//   bootloader      starts in its bootloader           legacy        16-byte records, no loss counters
//   fps=N           frames per second of bus traffic (default 2000)
//   hz=N            device timestamp rate              reboot_ms=N   firmware start delay
//   capacity=N      frames the device queue holds
//   ready_after=N   once N frames were captured, write one byte to descriptor TVR_SIM_READY_FD
//   ready_at_reboot once the logger left the bus to start its main firmware, write that byte
//   unplug_after=N  once N frames were captured, the logger leaves the bus
//   busy            held by another program: opening it fails as busy
//   bad_every=N     every Nth frame gets identifier 0x800, which a legacy record cannot carry as a frame
// The loggers' clock runs in real time.
#include "cli/record.h"
#include "engine/engine.h"
#include "sim/bus/sim_bus.h"
#include "sim/logger.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tvr;
using namespace std::chrono_literals;

// The pattern traffic, counting what it produced while the logger captures.
class CountedTraffic : public sim::TrafficSource {
public:
    CountedTraffic(unsigned fps, std::uint64_t bad_every) : pattern(fps), bad_every(bad_every) {}
    void produce(std::chrono::nanoseconds since, std::uint32_t hz, std::vector<Frame>& out) override
    {
        std::size_t before = out.size();
        pattern.produce(since, hz, out);
        for (std::size_t i = before; i < out.size(); ++i) {
            if (bad_every && ++made % bad_every == 0) {
                out[i].id = 0x800;
                out[i].flags = 0;
                out[i].bus = 0;
            }
        }
        produced += out.size() - before;
    }
    std::atomic<std::uint64_t> produced{0};

private:
    sim::PatternTraffic pattern;
    std::uint64_t bad_every = 0;
    std::uint64_t made = 0;
};

struct Entry {
    sim::Logger* logger = nullptr;
    CountedTraffic* traffic = nullptr;
    std::uint64_t ready_after = 0;
    bool ready_at_reboot = false;
    std::uint64_t unplug_after = 0;
    std::uint64_t base = 0;
    bool capture_seen = false;
    bool ready_sent = false;
    bool unplugged = false;
};

std::uint64_t number(const std::string& text)
{
    return std::stoull(text);
}

std::vector<Entry> build(usbsim::SimBus& bus, const std::string& spec)
{
    std::vector<Entry> entries;
    std::stringstream all(spec);
    std::string item;
    while (std::getline(all, item, ';')) {
        sim::LoggerConfig config = sim::model(9);
        Entry e;
        unsigned fps = 2000;
        std::uint64_t bad_every = 0;
        std::stringstream fields(item);
        std::string field;
        std::vector<std::pair<std::string, std::string>> settings;
        while (fields >> field) {
            auto eq = field.find('=');
            settings.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
        }
        for (auto& [key, value] : settings)
            if (key == "model")
                config = sim::model(static_cast<unsigned>(number(value)));
        config.ports = {static_cast<std::uint8_t>(entries.size() + 1)};
        for (auto& [key, value] : settings) {
            if (key == "serial")
                config.serial = value;
            else if (key == "port")
                config.ports = {static_cast<std::uint8_t>(number(value))};
            else if (key == "bootloader")
                config.starts_in_bootloader = true;
            else if (key == "legacy")
                config.legacy = true;
            else if (key == "fps")
                fps = static_cast<unsigned>(number(value));
            else if (key == "capacity")
                config.capacity = static_cast<std::uint32_t>(number(value));
            else if (key == "hz")
                config.timestamp_hz = static_cast<std::uint32_t>(number(value));
            else if (key == "reboot_ms")
                config.reboot_delay = std::chrono::milliseconds(number(value));
            else if (key == "ready_after")
                e.ready_after = number(value);
            else if (key == "ready_at_reboot")
                e.ready_at_reboot = true;
            else if (key == "unplug_after")
                e.unplug_after = number(value);
            else if (key == "bad_every")
                bad_every = number(value);
        }
        e.logger = &bus.add(config);
        for (auto& [key, value] : settings)
            if (key == "busy")
                bus.quirks(*e.logger).open_result = -6; // the library's "busy"
        auto traffic = std::make_unique<CountedTraffic>(fps, bad_every);
        e.traffic = traffic.get();
        e.logger->set_source(std::move(traffic));
        entries.push_back(e);
    }
    return entries;
}

// What discovery on Linux reports for the loggers now on the bus.
std::vector<Device> listed(const usbsim::SimBus& bus, const std::vector<Entry>& entries)
{
    std::vector<Device> out;
    for (const Entry& e : entries) {
        if (!e.logger->present())
            continue;
        Device d = bus.record(*e.logger);
        d.usb_bus = 1;
        std::string name = "1-" + std::to_string(d.ports.at(0));
        if (d.serial.empty())
            d.serial = name;
        d.instance_id = std::wstring(name.begin(), name.end());
        d.location_path = d.instance_id;
        d.display_label = device_label(d, 0);
        out.push_back(d);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* spec = std::getenv("TVR_SIM");
    const char* ready = std::getenv("TVR_SIM_READY_FD");
    const int ready_fd = ready ? std::atoi(ready) : -1;
    usbsim::SimBus bus;
    std::vector<Entry> entries = build(bus, spec ? spec : "");

    // Real time for the loggers, and the scripted readiness and unplugging.
    std::atomic<bool> done{false};
    std::thread clock_thread([&] {
        auto last = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(1ms);
            auto now = std::chrono::steady_clock::now();
            bus.clock.advance(now - last);
            last = now;
            for (Entry& e : entries) {
                bool capturing = e.logger->capturing();
                std::uint64_t produced = e.traffic->produced;
                if (e.ready_at_reboot && !e.ready_sent && !e.logger->present() && ready_fd >= 0) {
                    e.ready_sent = true;
                    char byte = 'r';
                    ssize_t ignored = ::write(ready_fd, &byte, 1);
                    (void)ignored;
                }
                if (capturing && !e.capture_seen) {
                    e.capture_seen = true;
                    e.base = produced;
                }
                if (!e.capture_seen)
                    continue;
                std::uint64_t captured = produced - e.base;
                if (e.ready_after && !e.ready_sent && captured >= e.ready_after && ready_fd >= 0) {
                    e.ready_sent = true;
                    char byte = 'r';
                    ssize_t ignored = ::write(ready_fd, &byte, 1);
                    (void)ignored;
                }
                if (e.unplug_after && !e.unplugged && captured >= e.unplug_after) {
                    e.unplugged = true;
                    e.logger->unplug();
                }
            }
        }
    });

    cli::System system;
    system.scan = [&] { return listed(bus, entries); };
    system.configure = [&](Engine& engine) {
        UsbSystem usb = bus.system();
        usb.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
        engine.seams().usb_system = usb;
        engine.seams().scan_devices = system.scan;
    };
    int status = cli::record_main(std::vector<std::string>(argv + 1, argv + argc), system);
    done = true;
    clock_thread.join();
    return status;
}
