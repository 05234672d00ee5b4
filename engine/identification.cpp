// Discovery, identification of the selected device and the start of a bootloader's main firmware,
// with the wait for the device to come back on the same port (window timer 2).
#include "engine/engine.h"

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
        std::equal(serial.begin(), serial.end(), port.begin(),
                   [](char s, wchar_t p) { return static_cast<unsigned char>(s) == p; })) {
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

void Engine::scan_usb()
{
    if (active || boot_waiting) {
        return;
    }
    if (worker.joinable()) {
        worker.join();
        collect();
    }
    const int selected = window.selected_device();
    std::wstring remembered;
    if (selected >= 0 && static_cast<std::size_t>(selected) < devices.size()) {
        remembered = devices[static_cast<std::size_t>(selected)].instance_id;
    }
    devices = scan_devices();
    int choice = devices.empty() ? -1 : 0;
    if (!remembered.empty()) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].instance_id == remembered) {
                choice = static_cast<int>(i);
                break;
            }
        }
    }
    fill_devices(choice);
    set_status(devices.empty() ? "No Nelvar devices found. Check power, USB and drivers."
                               : "Select a device, then Start.");
    identify_selected(false);
    window.repaint();
}

void Engine::fill_devices(int select)
{
    std::vector<std::string> labels;
    labels.reserve(devices.size());
    for (const Device& device : devices) {
        labels.push_back(device.display_label);
    }
    window.set_device_entries(labels);
    if (select >= 0 && static_cast<std::size_t>(select) < devices.size()) {
        window.select_device(select);
    }
}

bool Engine::identify_selected(bool capture_after)
{
    if (active || boot_waiting) {
        return false;
    }
    const int selected = window.selected_device();
    if (selected < 0 || static_cast<std::size_t>(selected) >= devices.size()) {
        return false;
    }
    Device& device = devices[static_cast<std::size_t>(selected)];
    if (!capture_after && !link_reaches_exactly(device)) {
        // Opening a library-path device is left to Start: it is found again by its port only then.
        set_status("Device listed. This legacy USB driver identifies hardware on Start.");
        return false;
    }
    DeviceInfo info;
    try {
        info = identify(device, usb_system);
    } catch (const std::exception& error) {
        set_status(std::string("Device listed. Identification unavailable: ") + error.what());
        return false;
    }
    apply_device_info(device, info);
    fill_devices(selected);
    if (!is_bootloader(device)) {
        set_status("Main firmware identified. Select CAN or LIN, then Start.");
        return true;
    }
    if (protocol_word(info) != 1) {
        set_status("USB mode unconfirmed (protocol " + std::to_string(protocol_major(info)) + "." +
                   std::to_string(protocol_minor(info)) + "). Check device mode in Tunedesk or Renflash.");
        return false;
    }
    set_status("Selected device is in bootloader mode.");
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
    if (window.message_box(question) != MessageAnswer::yes) {
        return false;
    }
    boot_target = device;
    try {
        start_main(boot_target, info, usb_system);
    } catch (const std::exception& error) {
        set_status(error.what());
        return false;
    }
    boot_waiting = true;
    boot_identity = info;
    capture_after_boot = capture_after;
    boot_deadline = clock.now() + boot_wait;
    status = "Start request sent. Waiting for main firmware on the same USB port...";
    window.controls();
    window.repaint();
    window.start_firmware_timer();
    return false;
}

void Engine::poll_main_firmware(Clock::time_point now)
{
    if (!boot_waiting) {
        return;
    }
    if (now >= boot_deadline) {
        window.stop_firmware_timer();
        boot_waiting = false;
        status = "Main firmware has not been confirmed on the selected USB port. Scan USB to check; no start "
                 "request was repeated.";
        window.controls();
        window.repaint();
        return;
    }
    std::vector<Device> found;
    try {
        found = scan_devices();
    } catch (const std::exception&) {
        return; // polling errors are silent; only the deadline ends the wait
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!returned_in_main(found[i], boot_target, boot_identity, usb_system)) {
            continue;
        }
        devices = std::move(found);
        fill_devices(static_cast<int>(i));
        window.stop_firmware_timer();
        boot_waiting = false;
        status = "Main firmware confirmed on the selected USB port. Click Start to capture.";
        window.controls();
        window.repaint();
        if (capture_after_boot) {
            start_capture(false);
        }
        return;
    }
}

} // namespace tvr
