#include "tests/usb_e2e/emulated_bus.h"

#include "core/protocol.h"

#include <umockdev.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tvr::e2e {
namespace {

constexpr int ioctl_handled = TRUE;

std::string hex_bytes(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The sysfs "descriptors" file: device descriptor, then one configuration with one interface.
std::vector<std::uint8_t> descriptors(std::uint16_t vendor, std::uint16_t product, std::uint8_t device_class)
{
    return {18, 1, 0x00, 0x02, device_class, 0, 0, 64, static_cast<std::uint8_t>(vendor),
            static_cast<std::uint8_t>(vendor >> 8), static_cast<std::uint8_t>(product),
            static_cast<std::uint8_t>(product >> 8), 0x00, 0x01, 1, 2, 3, 1,
            // configuration: 9 + 9 bytes, one interface, self powered
            9, 2, 18, 0, 1, 1, 0, 0xC0, 50,
            // interface 0, no endpoints beyond endpoint 0
            9, 4, 0, 0, 0, device_class == 9 ? std::uint8_t{9} : std::uint8_t{0xFF}, 0, 0, 0};
}

std::string device_record(const std::string& path, unsigned address, std::uint16_t vendor,
                          std::uint16_t product, std::uint8_t device_class, const std::string& product_name,
                          const std::string& serial)
{
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03u", address);
    char ids[64];
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n", vendor, product);
    std::string record = "P: " + path + "\nN: " + node +
                         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" + "E: DEVNAME=/dev/" +
                         node + "\nE: BUSNUM=001\nE: DEVNUM=" + std::string(node).substr(12) +
                         "\nA: busnum=1\\n\nA: devnum=" + std::to_string(address) +
                         "\\n\nA: speed=480\\n\nA: bConfigurationValue=1\\n\n" + ids +
                         "H: descriptors=" + hex_bytes(descriptors(vendor, product, device_class)) + "\n";
    if (!product_name.empty()) {
        record += "A: product=" + product_name + "\\n\n";
    }
    if (!serial.empty()) {
        record += "A: serial=" + serial + "\\n\n";
    }
    return record;
}

void add(UMockdevTestbed* testbed, const std::string& record)
{
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: " + message);
    }
}

std::uint32_t capabilities()
{
    return USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
           USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
}

int urb_status(int result)
{
    switch (result) {
    case transfer_stall:
        return -EPIPE;
    case sim::no_device:
        return -ESHUTDOWN;
    case sim::overflow:
        return -EOVERFLOW;
    default:
        return -EPROTO;
    }
}

} // namespace

EmulatedBus::EmulatedBus() : testbed(umockdev_testbed_new())
{
    add(testbed,
        device_record("/devices/usb1", 1, 0x1d6b, 0x0002, 9, "EHCI Host Controller", "0000:00:1d.0"));
    hub_path = "/devices/usb1/1-2";
    add(testbed, device_record(hub_path, 2, 0x05e3, 0x0608, 9, "USB2.0 Hub", ""));
}

EmulatedBus::~EmulatedBus()
{
    if (present) {
        unplug();
    }
    {
        std::lock_guard hold(lock);
        for (Urb& u : flying) {
            umockdev_ioctl_data_unref(u.data);
        }
        for (Urb& u : done) {
            umockdev_ioctl_data_unref(u.data);
        }
        flying.clear();
        done.clear();
    }
    if (handler) {
        g_object_unref(handler);
    }
    g_object_unref(testbed);
}

void EmulatedBus::plug(sim::Logger& device, std::uint8_t port)
{
    const Device identity = device.device();
    const unsigned address = next_address++;
    {
        std::lock_guard hold(lock);
        logger = &device;
        name = "1-2." + std::to_string(port);
        device_path = hub_path + "/" + name;
        char node[32];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", address);
        device_node = node;
        present = true;
    }
    // The handler is in place before the device appears, so an open right after the event works.
    if (handler) {
        g_object_unref(handler);
    }
    handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&EmulatedBus::handle_ioctl), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, device_node.c_str(), handler, &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: " + message);
    }
    add(testbed, device_record(device_path, address, usb_vendor(identity.usb_id),
                               usb_product(identity.usb_id), 0, identity.product, identity.serial));
}

void EmulatedBus::unplug()
{
    std::string path;
    {
        std::lock_guard hold(lock);
        present = false;
        path = device_path;
        // A request in flight when the cable is pulled ends as the kernel ends it.
        for (Urb& u : flying) {
            u.status = -ESHUTDOWN;
            done.push_back(u);
        }
        flying.clear();
    }
    const std::string syspath = "/sys" + path;
    umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed, syspath.c_str());
}

std::string EmulatedBus::sysname() const
{
    std::lock_guard hold(lock);
    return name;
}

void EmulatedBus::set_claim_busy(bool busy)
{
    std::lock_guard hold(lock);
    claim_busy = busy;
}

int EmulatedBus::handle_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    return static_cast<EmulatedBus*>(self)->answer(client) ? ioctl_handled : FALSE;
}

bool EmulatedBus::answer(UMockdevIoctlClient* client)
{
    std::lock_guard hold(lock);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        const std::uint32_t value = capabilities();
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        umockdev_ioctl_data_unref(caps);
        return true;
    }
    case USBDEVFS_DISCONNECT_CLAIM:
        umockdev_ioctl_client_complete(client, -1, ENOTTY); // an older kernel: claim step by step
        return true;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:                                     // disconnect or reconnect a kernel driver
        umockdev_ioctl_client_complete(client, -1, ENODATA); // no kernel driver bound
        return true;
    case USBDEVFS_CLAIMINTERFACE:
        if (!present) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
        } else if (claim_busy || !logger->try_claim()) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        } else {
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return true;
    case USBDEVFS_RELEASEINTERFACE:
        if (present) {
            logger->release();
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SUBMITURB:
        submit(client);
        return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        reap(client);
        return true;
    case USBDEVFS_DISCARDURB:
        discard(client);
        return true;
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
}

void EmulatedBus::submit(UMockdevIoctlClient* client)
{
    if (!present) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
        umockdev_ioctl_data_unref(urb_data);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer),
                                                            static_cast<gsize>(urb->buffer_length), nullptr);
    std::uint8_t* bytes = buffer->data;
    ControlSetup setup;
    setup.request_type = bytes[0];
    setup.request = bytes[1];
    setup.value = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    setup.index = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    setup.length = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    std::vector<std::uint8_t> data(setup.length);
    if (!(setup.request_type & 0x80)) {
        std::copy(bytes + 8, bytes + 8 + setup.length, data.begin());
    }
    const int result = logger->transfer(setup, data, 0);
    if (result == transfer_timeout) {
        flying.push_back({urb_data, 0}); // never answered; the library gives up and discards it
    } else if (result < 0) {
        done.push_back({urb_data, urb_status(result)});
    } else {
        if (setup.request_type & 0x80) {
            // Written into the local copy, which goes back to the caller with this request.
            std::copy(data.begin(), data.begin() + result, bytes + 8);
        }
        urb->actual_length = result;
        done.push_back({urb_data, 0});
    }
    umockdev_ioctl_data_unref(buffer);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedBus::reap(UMockdevIoctlClient* client)
{
    if (done.empty()) {
        umockdev_ioctl_client_complete(client, -1, present ? EAGAIN : ENODEV);
        return;
    }
    Urb u = done.front();
    done.pop_front();
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.data->data);
    urb->status = u.status;
    if (u.status != 0) {
        urb->actual_length = 0;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, u.data);
    umockdev_ioctl_client_complete(client, 0, 0);
    umockdev_ioctl_data_unref(slot);
    umockdev_ioctl_data_unref(u.data);
}

void EmulatedBus::discard(UMockdevIoctlClient* client)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
    const auto it = std::find_if(flying.begin(), flying.end(),
                                 [&](const Urb& u) { return u.data->client_addr == address; });
    if (it == flying.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    done.push_back({it->data, -ENOENT});
    flying.erase(it);
    umockdev_ioctl_client_complete(client, 0, 0);
}

} // namespace tvr::e2e
