// The program's identity towards the desktop: name, desktop entry and icon.
#pragma once

namespace tvr {

// Call once after the QApplication exists. No display name is set: the platform would append it to
// every window title that does not end with it, so the boxes' captions ("Frame details",
// "Nelvar Tracelet", "Tracelet manual") and the main title would reach the title bar altered.
void configure_application();

} // namespace tvr
