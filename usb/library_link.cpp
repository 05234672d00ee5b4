// The link over the USB library: the device is found again by USB IDs and port path, then opened
// and claimed for each claim().
#include "core/protocol.h"
#include "usb/device_search.h"
#include "usb/link.h"
#include "usb/usb_error.h"

#include <stdexcept>

namespace tvr::detail {
namespace {

constexpr int library_access_denied = -3;
constexpr int library_busy = -6;

const char* const capture_access_text =
    "Access selected logger device; close any active Tunedesk connection to this module";

class LibraryLink final : public Link {
public:
    LibraryLink(std::unique_ptr<UsbLibrary> library, std::shared_ptr<LibraryDevice> device, LinkUse use)
        : library(std::move(library)), device(std::move(device)), use(use)
    {
    }
    ~LibraryLink() override { release(); }
    LibraryLink(const LibraryLink&) = delete;
    LibraryLink& operator=(const LibraryLink&) = delete;

    std::optional<std::string> claim() override
    {
        int rc = device->open(handle);
        if (rc != 0 && use == LinkUse::command) {
            check(rc, "Open selected device for identification");
        }
        if (rc == 0) {
            rc = handle->claim_interface(0);
            if (rc == 0) {
                claimed = true;
                return std::nullopt;
            }
            handle.reset();
            if (use == LinkUse::command) {
                check(rc, "Access selected device; close its connection in Tunedesk or the updater");
            }
        }
        // Busy or access denied: another program holds the interface.
        if (rc != library_busy && rc != library_access_denied) {
            check(rc, capture_access_text);
        }
        return std::string(capture_access_text) + ": " + usb_error_name(rc);
    }

    void release() noexcept override
    {
        if (claimed) {
            handle->release_interface(0);
        }
        claimed = false;
        handle.reset();
    }

    int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms,
                 bool) override
    {
        return handle->transfer(setup, buffer, timeout_ms);
    }

    void start_main() override
    {
        const int result = handle->transfer(start_main_setup(), {}, start_main_timeout_ms);
        check(result, "Main firmware start was not confirmed; Scan USB to check mode before trying again");
        if (result > 0) {
            throw std::runtime_error("Unexpected main firmware start response; Scan USB to check mode");
        }
    }

    // Sent once: the legacy driver's answer is final.
    IdentityRequest capture_identity() const override { return {1, "Read product capabilities"}; }

private:
    // Declared in the order they are made, so they go in reverse: handle, device, library.
    std::unique_ptr<UsbLibrary> library;
    std::shared_ptr<LibraryDevice> device;
    std::unique_ptr<LibraryHandle> handle;
    bool claimed = false;
    LinkUse use;
};

} // namespace

std::unique_ptr<Link> library_link(const Device& device, const UsbSystem& system, LinkUse use)
{
    std::unique_ptr<UsbLibrary> library = open_library(system.open_library);
    DeviceMatch match = find_device(*library, device);
    if (use == LinkUse::command) {
        if (match.count != 1) {
            throw std::runtime_error(
                "Selected USB device is missing or its port is ambiguous. Scan USB again.");
        }
    } else if (match.count > 1) {
        throw std::runtime_error(
            "Selected USB port is ambiguous for this legacy driver; no device was opened. "
            "Use the existing WinUSB interface for exact-device capture.");
    } else if (match.count == 0) {
        throw std::runtime_error("Selected USB device is no longer present. Scan USB again.");
    }
    return std::make_unique<LibraryLink>(std::move(library), std::move(match.device), use);
}

} // namespace tvr::detail
