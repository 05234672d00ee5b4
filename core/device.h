// The device record, the identity a logger reports about itself, and the rules that interpret it:
// bootloader state, the label shown for a device and the check before a capture. What is known about
// each model is in core/device_model.h.
#pragma once

#include "core/device_model.h"
#include "core/usb_ids.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

// One device found on USB.
struct Device {
    std::uint8_t usb_bus = 0;        // filled only for candidates built from the USB library; never compared
    std::vector<std::uint8_t> ports; // port numbers from the root hub down to the device
    std::string display_label;       // UTF-8 text for the device list (device_label)
    std::string product;             // product string reported by the bus; may be empty
    std::string serial;              // last segment of the Windows instance ID; appended to the label
    std::uint32_t usb_id = make_usb_id(maker_vendor_id, 0); // vendor low 16 bits, product high 16 bits
    std::wstring instance_id;    // Windows device instance ID; identifies the device across rescans
    std::wstring interface_path; // WinUSB device-interface path; empty when none was found
    std::wstring location_path;  // first Windows location path; identifies the USB port
    bool winusb = false;         // reached through WinUSB
    bool main_confirmed = false; // bootloader IDs, but identified as running main firmware
};

// The 12-byte identity reply as three little-endian words.
struct DeviceInfo {
    std::uint32_t hardware_id = 0; // model number; 0 names no model
    std::uint32_t features = 0;    // bit 0: CAN logging available in the current mode
    std::uint32_t protocol = 0;    // bits 0..15 detail, byte 10 protocol major, byte 11 protocol minor

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

inline constexpr std::size_t device_info_size = 12;
inline constexpr std::uint32_t feature_can_logging = 0x1;
inline constexpr std::uint32_t feature_legacy_rate = 0x2;

// The protocol word: bytes 10 and 11 of the reply. 1 is the bootloader protocol 1.0, 2 main firmware.
constexpr std::uint16_t protocol_word(const DeviceInfo& info)
{
    return static_cast<std::uint16_t>(info.protocol >> 16);
}
constexpr std::uint8_t protocol_major(const DeviceInfo& info)
{
    return static_cast<std::uint8_t>(info.protocol >> 16);
}
constexpr std::uint8_t protocol_minor(const DeviceInfo& info)
{
    return static_cast<std::uint8_t>(info.protocol >> 24);
}

// Reads the three words of an identity reply; `reply` holds at least device_info_size bytes.
DeviceInfo device_info(const std::uint8_t* reply);

// The model name of IDs 1..26, else "Nelvar hardware ID <n>".
std::string hardware_name(unsigned id);

// The device carries the bootloader USB IDs (whatever it runs).
bool has_bootloader_ids(const Device& device);

// Bootloader IDs and not confirmed as running main firmware.
bool is_bootloader(const Device& device);

// Whether a device with the bootloader IDs that reports `info` runs main firmware.
bool reports_main_firmware(const DeviceInfo& info);

// The text shown for the device in the device list; `id` is 0 before identification.
std::string device_label(const Device& device, unsigned id);

// Records what an identification learned: main_confirmed, then display_label.
void apply_device_info(Device& device, const DeviceInfo& info);

// The identity check a capture applies when it opens; throws with the user-facing text.
DeviceInfo capture_device_info(const Device& device, const std::uint8_t* reply, std::size_t reply_size);

} // namespace tvr
