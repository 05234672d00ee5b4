// The maker's device models: one table of everything the program knows about a model by its
// hardware ID (1..26): its name, the rate of its legacy firmware's timestamps and its quirks. Names,
// labels, capture checks and timestamp rates all read it here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tvr {

struct DeviceInfo;

inline constexpr std::uint32_t hardware_model_count = 26; // known models have IDs 1..26

// When a model's legacy timestamps run at its variant rate instead of its usual one.
enum class RateVariant {
    none,
    product,           // the product string is exactly DeviceModel::variant_product
    feature_bit,       // feature bit 1 of the identity (feature_legacy_rate) is set
    bootloader_id_main // the identity is the main firmware that keeps the bootloader IDs
};

struct DeviceModel {
    std::uint32_t hardware_id = 0;
    std::string_view name;

    // Timestamp rate of legacy firmware (no capabilities reply) in Hz; 0 when unknown, then the
    // caller's fallback applies.
    unsigned legacy_hz = 0;
    RateVariant variant = RateVariant::none;
    unsigned variant_hz = 0;
    std::string_view variant_product;

    // Product strings that name this model, identified or not, and the label they give (empty: the
    // model's name).
    std::array<std::string_view, 3> products{};
    std::string_view product_label;

    // Its legacy firmware delivers the older truncated record layout, which capture refuses.
    bool truncated_legacy_layout = false;
};

// The known models in hardware ID order.
std::span<const DeviceModel> device_models();

// The model of a hardware ID, or nullptr for an ID that names no known model.
const DeviceModel* find_model(std::uint32_t hardware_id);

// The model whose product strings include `product`, or nullptr.
const DeviceModel* model_of_product(std::string_view product);

// The main firmware of hardware 7 keeps the bootloader USB IDs and reports exactly this identity.
inline constexpr std::uint32_t bootloader_id_main_hardware = 7;
inline constexpr std::uint32_t bootloader_id_main_features = 1;
inline constexpr std::uint32_t bootloader_id_main_protocol = 0x01000100;

// Timestamp rate of a legacy device with this identity and product string; `fallback` for an
// unknown model.
unsigned legacy_timestamp_hz(const DeviceInfo& identity, std::string_view product, unsigned fallback);

} // namespace tvr
