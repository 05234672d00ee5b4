// What the window thread does with a device capture's reports: the label of the opened device, the
// notices about data (not) arriving, and the prompt when another program holds the device.
#include "engine/engine.h"
#include "usb/udev_rule.h"

namespace tvr {

namespace {

constexpr std::string_view logging_mode_help =
    "For CAN capture on Gearwise, Talus, Vega 9, Vega 5, REZ Avuraradoze, Corbel and Sieve, check "
    "Datalogging > Logging Mode in Tunedesk. Set it to CAN (CAN Logging in some profiles) and apply the "
    "configuration. Disconnect the device from Tunedesk before clicking Start in the logger.";

constexpr auto no_data_delay = std::chrono::nanoseconds(4'999'999'999);

} // namespace

void Engine::session_report(int device, std::uint32_t hardware)
{
    if (device < 0 || static_cast<std::size_t>(device) >= devices.size())
        return;
    Device& opened = devices[static_cast<std::size_t>(device)];
    opened.display_label = device_label(opened, hardware);
    window.set_device_entry(device, opened.display_label);
    window.select_device(device);
    capture_connected = true;
    connected_at = clock.now();
}

void Engine::data_arrived(bool worker_text_empty)
{
    if (!no_data_waiting)
        return;
    no_data_waiting = false;
    if (worker_text_empty)
        status = "CAN data is now being received.";
}

void Engine::access_prompt(const std::string& worker_text)
{
    Message box;
    box.caption = "Could not open USB device";
    box.text = worker_text +
               "\r\n\r\nDisconnect the selected device from Tunedesk and close any updater using it, then "
               "retry. If USB access is still denied, reconnect the USB cable and click Scan USB.\r\n\r\n" +
               std::string(logging_mode_help);
    // Where the system itself refused the device, the usual cause is a missing access rule.
    if (const std::string hint = access_denied_hint(worker_text); !hint.empty())
        box.text += "\r\n\r\n" + hint;
    box.icon = MessageIcon::warning;
    window.message_box(box);
}

void Engine::no_data_notice()
{
    if (!active || cancel || demo_session || !capture_connected || window.lin_baud() != 0 || no_data_warned ||
        !records.empty() || clock.now() - connected_at <= no_data_delay)
        return;
    // Set before the box opens: ticks that arrive while it is open must not show it again.
    no_data_waiting = true;
    no_data_warned = true;
    set_status("No CAN data received. Check Datalogging > Logging Mode in Tunedesk, CAN bitrate and wiring.");
    Message box;
    box.caption = "No CAN data received";
    box.text = "The USB connection is open, but no CAN frames have been received after 5 seconds.\r\n\r\n"
               "Click OK to keep waiting. Stop capture before connecting to the device in Tunedesk.\r\n\r\n" +
               std::string(logging_mode_help) +
               "\r\n\r\nAlso check the CAN bitrate, wiring and that traffic is present on the connected bus.";
    box.icon = MessageIcon::information;
    window.message_box(box);
}

} // namespace tvr
