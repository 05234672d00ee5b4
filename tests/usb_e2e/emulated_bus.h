// An emulated USB device tree for end-to-end tests through the real USB library: umockdev provides
// the sysfs tree and the device node, and the node's usbfs requests are answered by a simulated
// logger. Needs the process to run under the umockdev preload library (see main.cpp).
#pragma once

#include "sim/logger.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace tvr::e2e {

// Bus 1 with its root hub ("usb1") and one hub on root port 2 ("1-2"); loggers plug into that hub.
class EmulatedBus {
public:
    EmulatedBus();
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Plugs `logger` into hub port `port` (so it appears as "1-2.<port>") with its current USB IDs,
    // product and serial. Only one logger is plugged at a time.
    void plug(sim::Logger& logger, std::uint8_t port);
    // Pulls it out: requests in flight end with "device shut down", the "remove" event goes out and the
    // device disappears from sysfs.
    void unplug();

    // The kernel name of the plugged logger ("1-2.3").
    std::string sysname() const;

    // Another program holds the interface: claims fail with EBUSY.
    void set_claim_busy(bool busy);

private:
    struct Urb {
        _UMockdevIoctlData* data; // the client's struct usbdevfs_urb, with its buffer as a child
        int status;
    };

    static int handle_ioctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool answer(_UMockdevIoctlClient* client);
    void submit(_UMockdevIoctlClient* client);
    void reap(_UMockdevIoctlClient* client);
    void discard(_UMockdevIoctlClient* client);

    _UMockdevTestbed* testbed = nullptr;
    std::string hub_path;

    mutable std::mutex lock; // the handler runs on umockdev's thread
    sim::Logger* logger = nullptr;
    bool present = false;
    bool claim_busy = false;
    std::string device_path;
    std::string device_node;
    std::string name;
    unsigned next_address = 3;
    _UMockdevIoctlBase* handler = nullptr;
    std::deque<Urb> flying; // submitted and not answered: the device lets them time out
    std::deque<Urb> done;   // answered, waiting to be reaped
};

} // namespace tvr::e2e
