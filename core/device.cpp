#include "core/device.h"

#include "core/little_endian.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace tvr {

namespace {

constexpr std::array<std::string_view, hardware_model_count> model_names = {
    "Mistral One",   "Osprey Max",        "Pulsar 8",    "Osprey Core",    "Mistral Two",
    "Alder Base",    "Harrier Max",       "Birch Base",  "Harrier Core",   "Vega 9",
    "Vega 5",        "Cedar Base",        "Vega 9 Slim", "Vega 5 Extra",   "Vega 2",
    "Glint Compact", "Nelvar Glint Wide", "Oxygate",     "Cedar Base Mk2", "Ferret FD",
    "Harrier Twin",  "Sextant A",         "Sextant B",   "Brook 3",        "Span Junior",
    "Gearwise",
};

// A main firmware that keeps the bootloader IDs reports exactly this identity.
constexpr DeviceInfo bootloader_id_main_firmware{7, 1, 0x01000100};

} // namespace

DeviceInfo device_info(const std::uint8_t* reply)
{
    return {detail::load_le32(reply), detail::load_le32(reply + 4), detail::load_le32(reply + 8)};
}

std::string hardware_name(unsigned id)
{
    if (id >= 1 && id <= hardware_model_count)
        return std::string(model_names[id - 1]);
    return "Nelvar hardware ID " + std::to_string(id);
}

bool has_bootloader_ids(const Device& device)
{
    return device.usb_id == bootloader_usb_id;
}

bool is_bootloader(const Device& device)
{
    return has_bootloader_ids(device) && !device.main_confirmed;
}

bool reports_main_firmware(const DeviceInfo& info)
{
    return info == bootloader_id_main_firmware || (info.hardware_id != 0 && protocol_word(info) == 2);
}

std::string device_label(const Device& device, unsigned id)
{
    std::string label;
    if (is_bootloader(device)) {
        label = id == 0 ? "Nelvar bootloader" : hardware_name(id) + " (bootloader)";
    } else if ((id == 0 || id == 10) && device.product == "Nelvar Benchbox") {
        label = "Benchbox";
    } else if (id != 0) {
        label = hardware_name(id);
    } else if (device.product == "Nelvar Shiftlink" || device.product == "Nelvar Torqline" ||
               device.product == "Nelvar Gearwise") {
        label = "Gearwise";
    } else if (!device.product.empty()) {
        label = device.product;
    } else {
        label = "Nelvar USB device (identify on Start)";
    }
    if (!device.serial.empty())
        label += "  " + device.serial;
    return label;
}

void apply_device_info(Device& device, const DeviceInfo& info)
{
    device.main_confirmed = has_bootloader_ids(device) && reports_main_firmware(info);
    device.display_label = device_label(device, info.hardware_id);
}

DeviceInfo capture_device_info(const Device& device, const std::uint8_t* reply, std::size_t reply_size)
{
    if (reply_size != device_info_size)
        throw std::runtime_error("Device returned an incomplete CAN logging identity");
    const DeviceInfo info = device_info(reply);
    if (has_bootloader_ids(device)) {
        if (info == bootloader_id_main_firmware)
            return info;
        if (!reports_main_firmware(info))
            throw std::runtime_error(
                "Selected device no longer reports main firmware. Scan USB and try Start again.");
    }
    if (!(info.features & feature_can_logging))
        throw std::runtime_error("The selected device/mode does not advertise CAN logging");
    return info;
}

} // namespace tvr
