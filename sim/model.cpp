#include "core/device.h"
#include "sim/logger.h"

namespace tvr::sim {

LoggerConfig model(unsigned hardware_id)
{
    LoggerConfig c;
    c.main_identity = {hardware_id, feature_can_logging, 0x00020000};
    c.bootloader_identity = {hardware_id, 0, 0x00010000};
    c.main_product_id = static_cast<std::uint16_t>(0x0100 + hardware_id);
    c.product = hardware_name(hardware_id);
    return c;
}

} // namespace tvr::sim
