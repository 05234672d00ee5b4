#include "cli/headless_window.h"

#include "usb/udev_rule.h"

#include <utility>

namespace tvr::cli {

HeadlessWindow::HeadlessWindow(const Options& options, std::function<void(const Message&)> notice)
    : lin(options.lin), split(options.split), split_bytes(options.split_bytes),
      start_firmware(options.start_firmware), notice(std::move(notice))
{
}

MessageAnswer HeadlessWindow::message_box(const Message& box)
{
    if (box.caption == "Could not open USB device") {
        // The window's advice names its buttons, and the reason (the box's first paragraph) ends the
        // run as its failure line: say only what to do from here.
        const std::string reason = box.text.substr(0, box.text.find("\r\n\r\n"));
        std::string advice = "close any program using the logger (Tunedesk, an updater) or reconnect its USB "
                             "cable, then run tracelet-record again";
        if (const std::string hint = access_denied_hint(reason); !hint.empty())
            advice += "\r\n" + hint;
        notice(Message{box.caption, advice, box.icon, MessageButtons::ok, false});
        return MessageAnswer::ok;
    }
    if (box.buttons == MessageButtons::ok) {
        notice(box);
        return MessageAnswer::ok;
    }
    if (box.caption == "Start main firmware?") {
        if (!start_firmware) {
            declined_firmware_start = true;
            return MessageAnswer::no;
        }
        notice(Message{"Start main firmware", "the device is asked to start its installed main firmware",
                       MessageIcon::information, MessageButtons::ok, false});
        return MessageAnswer::yes;
    }
    // The only other question is the discard question before a new capture: a recorder run has
    // nothing in memory worth keeping.
    return MessageAnswer::yes;
}

} // namespace tvr::cli
