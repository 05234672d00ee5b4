// The USB IDs that mark the maker's loggers and their bootloader. This header is the one place
// these values are defined; everything else (matching, discovery, the Linux device-access rule)
// derives from it.
#pragma once

#include <array>
#include <cstdint>

namespace tvr {

// The maker's vendor ID: any product ID under it is a logger running its firmware.
inline constexpr std::uint16_t maker_vendor_id = 0x33D7;

// The bootloader's IDs. A device with them is in its bootloader unless its identity says otherwise.
inline constexpr std::uint16_t bootloader_vendor_id = 0x1CBE;
inline constexpr std::uint16_t bootloader_product_id = 0x00FF;

// Device::usb_id packs the vendor ID in the low 16 bits and the product ID in the high 16 bits.
constexpr std::uint32_t make_usb_id(std::uint16_t vendor, std::uint16_t product)
{
    return static_cast<std::uint32_t>(vendor) | (static_cast<std::uint32_t>(product) << 16);
}
constexpr std::uint16_t usb_vendor(std::uint32_t usb_id)
{
    return static_cast<std::uint16_t>(usb_id & 0xFFFF);
}
constexpr std::uint16_t usb_product(std::uint32_t usb_id)
{
    return static_cast<std::uint16_t>(usb_id >> 16);
}

inline constexpr std::uint32_t bootloader_usb_id = make_usb_id(bootloader_vendor_id, bootloader_product_id);

// True for the USB IDs of a device this program talks to: the maker's vendor ID with any product,
// or the bootloader pair.
constexpr bool is_logger_usb_id(std::uint16_t vendor, std::uint16_t product)
{
    return vendor == maker_vendor_id || (vendor == bootloader_vendor_id && product == bootloader_product_id);
}

// Four hex digits and a terminating zero, as device-access rules ("33d7") and Windows hardware IDs
// ("VID_33D7") spell an ID.
constexpr std::array<char, 5> usb_hex(std::uint16_t id, bool upper_case = false)
{
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[(id >> 12) & 0xF], digits[(id >> 8) & 0xF], digits[(id >> 4) & 0xF], digits[id & 0xF],
            '\0'};
}

} // namespace tvr
