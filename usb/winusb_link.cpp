// The link over WinUSB: the device is opened by its interface path, and a session on it is the claim.
#include "core/protocol.h"
#include "usb/link.h"
#include "usb/windows_usb_error.h"

#include <stdexcept>

namespace tvr::detail {
namespace {

bool held_elsewhere(const windows_usb::Error& error)
{
    return error.code == windows_usb::error_access_denied ||
           error.code == windows_usb::error_sharing_violation || error.code == windows_usb::error_busy;
}

class WinusbLink final : public Link {
public:
    WinusbLink(WinusbOpener opener, std::wstring path, LinkUse use)
        : opener(std::move(opener)), path(std::move(path)), use(use)
    {
    }

    std::optional<std::string> claim() override
    {
        session.reset();
        try {
            session = opener(path);
            return std::nullopt;
        } catch (const windows_usb::Error& error) {
            if (use == LinkUse::command || !held_elsewhere(error)) {
                throw;
            }
            return std::string(error.what());
        }
    }

    void release() noexcept override { session.reset(); }

    int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms,
                 bool report_stall) override
    {
        if (setup.request_type != request_type_in) {
            throw std::logic_error(
                "WinUSB link: control transfers are reads; start_main() is the one command");
        }
        return session->read(setup.request, buffer, timeout_ms, setup.value, setup.index, report_stall);
    }

    void start_main() override { session->start_main(); }

    IdentityRequest capture_identity() const override { return {3, "Selected logger USB transfer"}; }

private:
    WinusbOpener opener;
    std::wstring path;
    LinkUse use;
    std::unique_ptr<WinusbSession> session;
};

} // namespace

std::unique_ptr<Link> winusb_link(const Device& device, const UsbSystem& system, LinkUse use)
{
    // Checked before anything is opened.
    if (device.interface_path.empty()) {
        throw std::runtime_error("Selected USB interface has no path. Scan USB again.");
    }
    if (!system.open_winusb) {
        throw std::runtime_error(
            "Selected USB interface needs the WinUSB driver, which this system lacks. Scan USB again.");
    }
    return std::make_unique<WinusbLink>(system.open_winusb, device.interface_path, use);
}

} // namespace tvr::detail
