// What the window thread does with a device capture's reports: the label of the opened device, the
// notices about data (not) arriving, and the prompt when another program holds the device.
#include "engine/capture.h"
#include "usb/udev_rule.h"

namespace tvr {

namespace {

constexpr std::string_view logging_mode_help =
    "For CAN capture on Gearwise, Talus, Vega 9, Vega 5, REZ Avuraradoze, Corbel and Sieve, check "
    "Datalogging > Logging Mode in Tunedesk. Set it to CAN (CAN Logging in some profiles) and apply the "
    "configuration. Disconnect the device from Tunedesk before clicking Start in the logger.";

constexpr auto no_data_delay = std::chrono::nanoseconds(4'999'999'999);

} // namespace

void Capture::data_arrived(bool worker_text_empty)
{
    if (!no_data_waiting_)
        return;
    no_data_waiting_ = false;
    if (worker_text_empty)
        status_.assign("CAN data is now being received.");
}

void Capture::access_prompt(const std::string& worker_text)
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
    prompts_.message_box(box);
}

void Capture::no_data_notice()
{
    if (!active_ || cancel_ || demo_session_ || !connected_ || choices_.lin_baud() != 0 || no_data_warned_ ||
        !store_.empty() || clock_.now() - connected_at_ <= no_data_delay)
        return;
    // Set before the box opens: ticks that arrive while it is open must not show it again.
    no_data_waiting_ = true;
    no_data_warned_ = true;
    status_.show(
        "No CAN data received. Check Datalogging > Logging Mode in Tunedesk, CAN bitrate and wiring.");
    Message box;
    box.caption = "No CAN data received";
    box.text = "The USB connection is open, but no CAN frames have been received after 5 seconds.\r\n\r\n"
               "Click OK to keep waiting. Stop capture before connecting to the device in Tunedesk.\r\n\r\n" +
               std::string(logging_mode_help) +
               "\r\n\r\nAlso check the CAN bitrate, wiring and that traffic is present on the connected bus.";
    box.icon = MessageIcon::information;
    prompts_.message_box(box);
}

} // namespace tvr
