// The USB library transport over libusb 1.0.
#include "usb/library.h"
#include "usb/usb_system.h"

#include <libusb.h>

namespace tvr {
namespace {

class Handle final : public LibraryHandle {
public:
    explicit Handle(libusb_device_handle* handle) : handle(handle) {}
    ~Handle() override { libusb_close(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms) override
    {
        return libusb_control_transfer(handle, setup.request_type, setup.request, setup.value, setup.index,
                                       setup.length == 0 ? nullptr : buffer.data(), setup.length, timeout_ms);
    }

    int claim_interface(int number) override
    {
        // Users of libusb tools expect a bound kernel driver to be set aside; platforms without
        // the feature answer "not supported", which changes nothing.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        return libusb_claim_interface(handle, number);
    }

    int release_interface(int number) override { return libusb_release_interface(handle, number); }

private:
    libusb_device_handle* handle;
};

class ListedDevice final : public LibraryDevice {
public:
    explicit ListedDevice(libusb_device* device) : device(libusb_ref_device(device)) {}
    ~ListedDevice() override { libusb_unref_device(device); }
    ListedDevice(const ListedDevice&) = delete;
    ListedDevice& operator=(const ListedDevice&) = delete;

    int descriptor(std::uint16_t& vendor, std::uint16_t& product) override
    {
        libusb_device_descriptor d{};
        const int rc = libusb_get_device_descriptor(device, &d);
        if (rc == 0) {
            vendor = d.idVendor;
            product = d.idProduct;
        }
        return rc;
    }

    std::uint8_t bus_number() override { return libusb_get_bus_number(device); }

    int port_numbers(std::span<std::uint8_t> ports) override
    {
        return libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    }

    int open(std::unique_ptr<LibraryHandle>& out) override
    {
        libusb_device_handle* handle = nullptr;
        const int rc = libusb_open(device, &handle);
        if (rc == 0) {
            out = std::make_unique<Handle>(handle);
        }
        return rc;
    }

private:
    libusb_device* device;
};

class Library final : public UsbLibrary {
public:
    explicit Library(libusb_context* context) : context(context) {}
    ~Library() override { libusb_exit(context); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    int devices(std::vector<std::shared_ptr<LibraryDevice>>& out) override
    {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) {
            return static_cast<int>(count);
        }
        // Each kept device takes its own reference, so the list is freed with its references dropped.
        struct Free {
            libusb_device** list;
            ~Free() { libusb_free_device_list(list, 1); }
        } free_list{list};
        out.clear();
        out.reserve(static_cast<std::size_t>(count));
        for (ssize_t i = 0; i < count; ++i) {
            out.push_back(std::make_shared<ListedDevice>(list[i]));
        }
        return 0;
    }

private:
    libusb_context* context;
};

} // namespace

namespace detail {

LibraryOpener platform_library_opener()
{
    return [](std::unique_ptr<UsbLibrary>& out) {
        libusb_context* context = nullptr;
        const int rc = libusb_init(&context);
        if (rc == 0) {
            out = std::make_unique<Library>(context);
        }
        return rc;
    };
}

} // namespace detail
} // namespace tvr
