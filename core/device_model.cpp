#include "core/device_model.h"

#include "core/device.h"

#include <algorithm>

namespace tvr {
namespace {

constexpr DeviceModel plain(std::uint32_t id, std::string_view name, unsigned legacy_hz = 0)
{
    DeviceModel m;
    m.hardware_id = id;
    m.name = name;
    m.legacy_hz = legacy_hz;
    return m;
}

constexpr DeviceModel with_variant(DeviceModel m, RateVariant variant, unsigned hz,
                                   std::string_view product = {})
{
    m.variant = variant;
    m.variant_hz = hz;
    m.variant_product = product;
    return m;
}

constexpr DeviceModel with_products(DeviceModel m, std::array<std::string_view, 3> products,
                                    std::string_view label = {})
{
    m.products = products;
    m.product_label = label;
    return m;
}

constexpr DeviceModel truncated(DeviceModel m)
{
    m.truncated_legacy_layout = true;
    return m;
}

constexpr std::array<DeviceModel, 26> models = {
    plain(1, "Mistral One"),
    plain(2, "Osprey Max"),
    plain(3, "Pulsar 8"),
    plain(4, "Osprey Core"),
    with_variant(plain(5, "Mistral Two", 4000), RateVariant::product, 250, "Sextant"),
    plain(6, "Alder Base"),
    with_variant(plain(7, "Harrier Max", 4000), RateVariant::bootloader_id_main, 1000),
    plain(8, "Birch Base"),
    plain(9, "Harrier Core"),
    with_products(with_variant(plain(10, "Vega 9", 4000), RateVariant::feature_bit, 1000),
                  {"Nelvar Benchbox"}, "Benchbox"),
    plain(11, "Vega 5"),
    plain(12, "Cedar Base", 4000),
    plain(13, "Vega 9 Slim"),
    plain(14, "Vega 5 Extra"),
    plain(15, "Vega 2", 4000),
    plain(16, "Glint Compact", 1000),
    plain(17, "Nelvar Glint Wide"),
    plain(18, "Oxygate"),
    plain(19, "Cedar Base Mk2"),
    plain(20, "Ferret FD"),
    plain(21, "Harrier Twin"),
    truncated(plain(22, "Sextant A", 1000)),
    plain(23, "Sextant B", 1000),
    plain(24, "Brook 3", 1000),
    plain(25, "Span Junior"),
    with_products(
        with_variant(plain(26, "Gearwise", 1000), RateVariant::product, 4000, "Vega 2 AWD Controller"),
        {"Nelvar Shiftlink", "Nelvar Torqline", "Nelvar Gearwise"}),
};

static_assert(models.size() == hardware_model_count);

constexpr bool ids_in_order()
{
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i].hardware_id != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(ids_in_order(), "find_model indexes the table by hardware ID");

} // namespace

std::span<const DeviceModel> device_models()
{
    return models;
}

const DeviceModel* find_model(std::uint32_t hardware_id)
{
    return hardware_id >= 1 && hardware_id <= models.size() ? &models[hardware_id - 1] : nullptr;
}

const DeviceModel* model_of_product(std::string_view product)
{
    if (product.empty()) {
        return nullptr;
    }
    for (const DeviceModel& m : models) {
        if (std::find(m.products.begin(), m.products.end(), product) != m.products.end()) {
            return &m;
        }
    }
    return nullptr;
}

unsigned legacy_timestamp_hz(const DeviceInfo& identity, std::string_view product, unsigned fallback)
{
    const DeviceModel* model = find_model(identity.hardware_id);
    if (!model || model->legacy_hz == 0) {
        return fallback;
    }
    bool variant = false;
    switch (model->variant) {
    case RateVariant::none:
        break;
    case RateVariant::product:
        variant = product == model->variant_product;
        break;
    case RateVariant::feature_bit:
        variant = (identity.features & feature_legacy_rate) != 0;
        break;
    case RateVariant::bootloader_id_main:
        variant = identity.features == bootloader_id_main_features &&
                  identity.protocol == bootloader_id_main_protocol;
        break;
    }
    return variant ? model->variant_hz : model->legacy_hz;
}

} // namespace tvr
