// Placeholder for device discovery, identification and the firmware start. The USB layer's owner
// replaces this whole file; until then a build finds no devices.
#include "engine/engine.h"

#include <stdexcept>

namespace tvr {

void Engine::scan_usb()
{
    throw std::runtime_error("No USB support in this build");
}

void Engine::fill_devices(int select)
{
    std::vector<std::string> labels;
    for (const Device& device : devices)
        labels.push_back(device.display_label);
    window.set_device_entries(labels);
    if (select >= 0 && static_cast<std::size_t>(select) < devices.size())
        window.select_device(select);
}

bool Engine::identify_selected(bool)
{
    return false;
}

void Engine::poll_main_firmware(Clock::time_point) {}

}  // namespace tvr
