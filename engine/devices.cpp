// Discovery, identification of the selected device and the start of a bootloader's main firmware,
// with the wait for the device to come back on the same port (window timer 2).
#include "engine/devices.h"

#include "usb/identification.h"
#include "usb/link.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace tvr {
namespace {

constexpr auto boot_wait = std::chrono::seconds(15);

// The serial a device reports itself. Discovery names a device without one by its port (the same
// text as its location), which says nothing about which device sits on that port.
std::string_view own_serial(const Device& device)
{
    const std::string& serial = device.serial;
    const std::wstring& port = device.location_path;
    if (serial.size() == port.size() &&
        std::equal(serial.begin(), serial.end(), port.begin(), [](char s, wchar_t p) {
            return static_cast<wchar_t>(static_cast<unsigned char>(s)) == p;
        })) {
        return {};
    }
    return serial;
}

// The device that came back after a start request: same port, same serial unless either has none,
// the same model, and no longer in its bootloader.
bool returned_in_main(Device& candidate, const Device& target, const DeviceInfo& before,
                      const UsbSystem& system)
{
    if (candidate.location_path.empty() || candidate.location_path != target.location_path) {
        return false;
    }
    const std::string_view serial = own_serial(candidate);
    const std::string_view expected = own_serial(target);
    if (!serial.empty() && !expected.empty() && serial != expected) {
        return false;
    }
    DeviceInfo info;
    try {
        info = identify(candidate, system);
    } catch (const std::exception&) {
        return false;
    }
    if (info.hardware_id != before.hardware_id) {
        return false;
    }
    apply_device_info(candidate, info);
    return !is_bootloader(candidate);
}

} // namespace

Devices::Devices(Choices& choices, Prompts& prompts, StatusView& status_view, DeviceView& view,
                 FirmwareTimer& timer, StatusLine& status, const Seams& seams, const Clock& clock)
    : choices_(choices), prompts_(prompts), status_view_(status_view), view_(view), timer_(timer),
      status_(status), seams_(seams), clock_(clock)
{
}

int Devices::selected() const
{
    const int index = choices_.selected_device();
    return index >= 0 && static_cast<std::size_t>(index) < found_.size() ? index : -1;
}

void Devices::scan()
{
    const int selected_now = selected();
    std::wstring remembered;
    if (selected_now >= 0) {
        remembered = found_[static_cast<std::size_t>(selected_now)].instance_id;
    }
    found_ = seams_.scan_devices();
    int choice = found_.empty() ? -1 : 0;
    if (!remembered.empty()) {
        for (std::size_t i = 0; i < found_.size(); ++i) {
            if (found_[i].instance_id == remembered) {
                choice = static_cast<int>(i);
                break;
            }
        }
    }
    fill(choice);
    status_.show(found_.empty() ? "No Nelvar devices found. Check power, USB and drivers."
                                : "Select a device, then Start.");
    identify_selected(false);
    status_view_.repaint();
}

void Devices::fill(int select)
{
    std::vector<std::string> labels;
    labels.reserve(found_.size());
    for (const Device& device : found_) {
        labels.push_back(device.display_label);
    }
    view_.set_device_entries(labels);
    if (select >= 0 && static_cast<std::size_t>(select) < found_.size()) {
        choices_.select_device(select);
    }
}

bool Devices::identify_selected(bool capture_after)
{
    if (waiting_) {
        return false;
    }
    const int index = selected();
    if (index < 0) {
        return false;
    }
    Device& device = found_[static_cast<std::size_t>(index)];
    if (!capture_after && !link_reaches_exactly(device)) {
        // Opening a library-path device is left to Start: it is found again by its port only then.
        status_.show("Device listed. This legacy USB driver identifies hardware on Start.");
        return false;
    }
    DeviceInfo info;
    try {
        info = identify(device, seams_.usb_system);
    } catch (const std::exception& error) {
        status_.show(std::string("Device listed. Identification unavailable: ") + error.what());
        return false;
    }
    apply_device_info(device, info);
    fill(index);
    if (!is_bootloader(device)) {
        status_.show("Main firmware identified. Select CAN or LIN, then Start.");
        return true;
    }
    if (protocol_word(info) != 1) {
        status_.show("USB mode unconfirmed (protocol " + std::to_string(protocol_major(info)) + "." +
                     std::to_string(protocol_minor(info)) + "). Check device mode in Tunedesk or Renflash.");
        return false;
    }
    status_.show("Selected device is in bootloader mode.");
    Message question;
    question.caption = "Start main firmware?";
    question.text =
        device.display_label +
        " is in bootloader mode.\r\n\r\nStart its installed main firmware? This starts normal device "
        "operation.\r\n\r\n" +
        (capture_after ? "Capture begins once the selected device returns in main mode."
                       : "Click Start afterward to capture.");
    question.icon = MessageIcon::question;
    question.buttons = MessageButtons::yes_no;
    question.default_no = true;
    if (prompts_.message_box(question) != MessageAnswer::yes) {
        return false;
    }
    target_ = device;
    try {
        start_main(target_, info, seams_.usb_system);
    } catch (const std::exception& error) {
        status_.show(error.what());
        return false;
    }
    waiting_ = true;
    target_identity_ = info;
    capture_after_ = capture_after;
    deadline_ = clock_.now() + boot_wait;
    status_.assign("Start request sent. Waiting for main firmware on the same USB port...");
    status_view_.controls();
    status_view_.repaint();
    timer_.start_firmware_timer();
    return false;
}

bool Devices::poll_main_firmware(Clock::time_point now)
{
    if (!waiting_) {
        return false;
    }
    if (now >= deadline_) {
        timer_.stop_firmware_timer();
        waiting_ = false;
        status_.assign("Main firmware has not been confirmed on the selected USB port. Scan USB to check; no "
                       "start request was repeated.");
        status_view_.controls();
        status_view_.repaint();
        return false;
    }
    std::vector<Device> candidates;
    try {
        candidates = seams_.scan_devices();
    } catch (const std::exception&) {
        return false; // polling errors are silent; only the deadline ends the wait
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!returned_in_main(candidates[i], target_, target_identity_, seams_.usb_system)) {
            continue;
        }
        found_ = std::move(candidates);
        fill(static_cast<int>(i));
        timer_.stop_firmware_timer();
        waiting_ = false;
        status_.assign("Main firmware confirmed on the selected USB port. Click Start to capture.");
        status_view_.controls();
        status_view_.repaint();
        return true;
    }
    return false;
}

bool Devices::session_opened(int index, std::uint32_t hardware)
{
    if (index < 0 || static_cast<std::size_t>(index) >= found_.size())
        return false;
    Device& opened = found_[static_cast<std::size_t>(index)];
    opened.display_label = device_label(opened, hardware);
    view_.set_device_entry(index, opened.display_label);
    choices_.select_device(index);
    return true;
}

} // namespace tvr
