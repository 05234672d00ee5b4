#include "core/device.h"

#include "core/little_endian.h"

#include <stdexcept>

namespace tvr {

namespace {

// A main firmware that keeps the bootloader IDs reports exactly this identity.
constexpr DeviceInfo bootloader_id_main_firmware{bootloader_id_main_hardware, bootloader_id_main_features,
                                                 bootloader_id_main_protocol};

} // namespace

DeviceInfo device_info(const std::uint8_t* reply)
{
    return {detail::load_le32(reply), detail::load_le32(reply + 4), detail::load_le32(reply + 8)};
}

std::string hardware_name(unsigned id)
{
    if (const DeviceModel* model = find_model(id))
        return std::string(model->name);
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
    } else if (const DeviceModel* model = model_of_product(device.product);
               model && (id == 0 || id == model->hardware_id)) {
        // The product string names the model (unidentified, or identified as that very model).
        label = model->product_label.empty() ? model->name : model->product_label;
    } else if (id != 0) {
        label = hardware_name(id);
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
