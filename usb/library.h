// The USB library as the sessions see it: list devices, read their identity, open, claim, transfer.
// The libusb transport implements it (libusb_library.cpp); tests put the simulated logger here.
// Every result is 0 or a byte count on success, otherwise a negative USB library code
// (-3 access denied, -4 no device, -6 busy, -7 time-out, -9 stall, ...).
#pragma once

#include "core/control_transfer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tvr {

// A device opened for one operation. transfer() is the control transfer on endpoint 0.
class LibraryHandle : public ControlEndpoint {
public:
    // Claims the interface, letting the library detach a kernel driver bound to it first.
    virtual int claim_interface(int number) = 0;
    virtual int release_interface(int number) = 0;
};

// One listed device. Holding the object holds a counted reference to the library's device.
class LibraryDevice {
public:
    virtual ~LibraryDevice() = default;
    // Reads vendor and product ID from the device descriptor.
    virtual int descriptor(std::uint16_t& vendor, std::uint16_t& product) = 0;
    virtual std::uint8_t bus_number() = 0;
    // Port numbers from the root hub down; the count, or a negative code (overflow when too deep).
    virtual int port_numbers(std::span<std::uint8_t> ports) = 0;
    virtual int open(std::unique_ptr<LibraryHandle>& handle) = 0;
};

// One library context (libusb_init .. libusb_exit).
class UsbLibrary {
public:
    virtual ~UsbLibrary() = default;
    // The devices on the bus, in the library's order; 0 or a negative code.
    virtual int devices(std::vector<std::shared_ptr<LibraryDevice>>& list) = 0;
};

// Creates a library context: 0 or a negative code.
using LibraryOpener = std::function<int(std::unique_ptr<UsbLibrary>& library)>;

} // namespace tvr
