// The program's identity towards the desktop: name, desktop entry and icon.
#pragma once

#include <QIcon>

namespace tvr {

// The program icon with every drawn size (16 to 256 pixels), so that small icons are the drawn
// images rather than the large one scaled down.
QIcon application_icon();

// Call once after the QApplication exists. No display name is set: the platform would append it to
// every window title that does not end with it, so the boxes' captions ("Frame details",
// "Nelvar Tracelet", "Tracelet manual") and the main title would reach the title bar altered.
void configure_application();

} // namespace tvr
