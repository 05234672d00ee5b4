#include "cli/headless_window.h"

#include <utility>

namespace tvr::cli {

HeadlessWindow::HeadlessWindow(const Options& options, std::function<void(const Message&)> notice)
    : lin(options.lin), split(options.split), start_firmware(options.start_firmware),
      notice(std::move(notice))
{
}

MessageAnswer HeadlessWindow::message_box(const Message& box)
{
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
