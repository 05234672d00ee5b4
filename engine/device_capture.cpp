// Placeholder for the device branch of start_capture and its worker thread. The USB layer's owner
// replaces this whole file with the real device capture; until then a build has no USB capture.
#include "engine/engine.h"

#include <stdexcept>

namespace tvr {

void Engine::start_device_capture()
{
    throw std::runtime_error("No USB support in this build");
}

}  // namespace tvr
