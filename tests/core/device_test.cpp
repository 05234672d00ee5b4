#include "core/device.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

Device maker_device(std::string product = "", std::string serial = "")
{
    Device d;
    d.usb_id = make_usb_id(maker_vendor_id, 0x0123);
    d.product = std::move(product);
    d.serial = std::move(serial);
    return d;
}

Device bootloader_device(std::string serial = "")
{
    Device d;
    d.usb_id = bootloader_usb_id;
    d.serial = std::move(serial);
    return d;
}

std::vector<std::uint8_t> identity_bytes(DeviceInfo info)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : {info.hardware_id, info.features, info.protocol})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

std::string check_failure(const Device& d, const std::vector<std::uint8_t>& reply)
{
    try {
        capture_device_info(d, reply.data(), reply.size());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Device, NewRecordStartsWithMakerVendorAndProductZero)
{
    const Device d;
    EXPECT_EQ(usb_vendor(d.usb_id), maker_vendor_id);
    EXPECT_EQ(usb_product(d.usb_id), 0);
    EXPECT_EQ(bootloader_usb_id, 0x00FF1CBEu);
    EXPECT_TRUE(is_logger_usb_id(maker_vendor_id, 0xBEEF));
    EXPECT_TRUE(is_logger_usb_id(0x1CBE, 0x00FF));
    EXPECT_FALSE(is_logger_usb_id(0x1CBE, 0x00FE));
    EXPECT_STREQ(usb_hex(bootloader_vendor_id).data(), "1cbe");
    EXPECT_STREQ(usb_hex(0x00FF, true).data(), "00FF");
}

TEST(Device, HardwareNames)
{
    EXPECT_EQ(hardware_name(1), "Mistral One");
    EXPECT_EQ(hardware_name(10), "Vega 9");
    EXPECT_EQ(hardware_name(17), "Nelvar Glint Wide");
    EXPECT_EQ(hardware_name(26), "Gearwise");
    EXPECT_EQ(hardware_name(0), "Nelvar hardware ID 0");
    EXPECT_EQ(hardware_name(27), "Nelvar hardware ID 27");
    EXPECT_EQ(hardware_name(4294967295u), "Nelvar hardware ID 4294967295");
}

// One table answers every model question: names, legacy timestamp rates and quirks.
TEST(DeviceModels, TableHoldsEachModelOnceWithItsFacts)
{
    ASSERT_EQ(device_models().size(), hardware_model_count);
    for (const DeviceModel& model : device_models()) {
        EXPECT_EQ(find_model(model.hardware_id), &model);
        EXPECT_EQ(hardware_name(model.hardware_id), model.name);
        EXPECT_EQ(model.truncated_legacy_layout, model.hardware_id == 22) << model.name;
    }
    EXPECT_EQ(find_model(0), nullptr);
    EXPECT_EQ(find_model(27), nullptr);
    EXPECT_EQ(model_of_product("Nelvar Torqline"), find_model(26));
    EXPECT_EQ(model_of_product(""), nullptr);

    struct Case {
        DeviceInfo identity;
        const char* product;
        unsigned hz;
    };
    const Case cases[] = {
        {{5, 1, 0x20000}, "Sextant", 250},
        {{5, 1, 0x20000}, "Sextant A", 4000},
        {{7, 1, 0x01000100}, "x", 1000},
        {{7, 3, 0x01000100}, "x", 4000},
        {{7, 1, 0x01000101}, "x", 4000},
        {{10, 3, 0x20000}, "x", 1000},
        {{10, 1, 0x20000}, "x", 4000},
        {{12, 1, 0x20000}, "x", 4000},
        {{16, 1, 0x20000}, "x", 1000},
        {{22, 1, 0x20000}, "x", 1000},
        {{26, 1, 0x20000}, "Vega 2 AWD Controller", 4000},
        {{26, 1, 0x20000}, "Gearwise", 1000},
        {{3, 1, 0x20000}, "x", 4321},
        {{0, 1, 0x20000}, "x", 4321},
        {{99, 1, 0x20000}, "x", 4321},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legacy_timestamp_hz(c.identity, c.product, 4321), c.hz)
            << c.identity.hardware_id << " " << c.product;
}

TEST(Device, IdentityWordsAreLittleEndian)
{
    const std::array<std::uint8_t, 12> reply = {9, 0, 0, 0, 3, 0, 0, 0, 0x34, 0x12, 2, 1};
    const DeviceInfo info = device_info(reply.data());
    EXPECT_EQ(info, (DeviceInfo{9, 3, 0x01021234}));
    EXPECT_EQ(protocol_word(info), 0x0102);
    EXPECT_EQ(protocol_major(info), 2);
    EXPECT_EQ(protocol_minor(info), 1);
}

TEST(Device, Labels)
{
    struct Case {
        Device device;
        unsigned id;
        const char* label;
    };
    const Case cases[] = {
        {bootloader_device(), 0, "Nelvar bootloader"},
        {bootloader_device(), 9, "Harrier Core (bootloader)"},
        {bootloader_device("B12"), 0, "Nelvar bootloader  B12"},
        {maker_device("Nelvar Benchbox"), 10, "Benchbox"},
        {maker_device("Nelvar Benchbox"), 0, "Benchbox"},
        {maker_device("Nelvar Benchbox"), 11, "Vega 5"},
        {maker_device("nelvar benchbox"), 0, "nelvar benchbox"}, // exact, case-sensitive
        {maker_device("Nelvar Shiftlink"), 0, "Gearwise"},
        {maker_device("Nelvar Torqline"), 0, "Gearwise"},
        {maker_device("Nelvar Gearwise"), 0, "Gearwise"},
        {maker_device("Nelvar Shiftlink"), 3, "Pulsar 8"},
        {maker_device("Custom box"), 0, "Custom box"},
        {maker_device("", "SN42"), 0, "Nelvar USB device (identify on Start)  SN42"},
        {maker_device("", ""), 30, "Nelvar hardware ID 30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_label(c.device, c.id), c.label) << c.label;
}

TEST(Device, ApplyIdentityToBootloaderIds)
{
    struct Case {
        DeviceInfo info;
        bool main;
        const char* label;
    };
    const Case cases[] = {
        {{9, 0, 0x00010000}, false, "Harrier Core (bootloader)"},
        {{9, 1, 0x00020000}, true, "Harrier Core"},
        {{9, 1, 0x00020305}, true, "Harrier Core"},       // detail bits do not matter
        {{0, 1, 0x00020000}, false, "Nelvar bootloader"}, // no model, no main firmware
        {{7, 1, 0x01000100}, true, "Harrier Max"},        // main firmware that keeps the bootloader IDs
        {{7, 3, 0x01000100}, false, "Harrier Max (bootloader)"},
        {{7, 1, 0x01000101}, false, "Harrier Max (bootloader)"},
    };
    for (const Case& c : cases) {
        Device d = bootloader_device();
        apply_device_info(d, c.info);
        EXPECT_EQ(d.main_confirmed, c.main) << c.label;
        EXPECT_EQ(is_bootloader(d), !c.main) << c.label;
        EXPECT_EQ(d.display_label, c.label);
    }
}

TEST(Device, ApplyIdentityToMakerIdsNeverConfirmsMain)
{
    Device d = maker_device("", "S1");
    d.main_confirmed = true; // stale from an earlier record
    apply_device_info(d, {9, 1, 0x00020000});
    EXPECT_FALSE(d.main_confirmed);
    EXPECT_FALSE(is_bootloader(d));
    EXPECT_EQ(d.display_label, "Harrier Core  S1");
}

TEST(Device, CaptureIdentityCheck)
{
    struct Case {
        Device device;
        std::vector<std::uint8_t> reply;
        const char* failure; // empty: accepted
    };
    const char* no_main = "Selected device no longer reports main firmware. Scan USB and try Start again.";
    const char* no_logging = "The selected device/mode does not advertise CAN logging";
    const char* incomplete = "Device returned an incomplete CAN logging identity";
    auto eleven = identity_bytes({3, 1, 0x00020000});
    eleven.pop_back();
    auto thirteen = identity_bytes({3, 1, 0x00020000});
    thirteen.push_back(0);
    const Case cases[] = {
        {maker_device(), identity_bytes({3, 1, 0x00020000}), ""},
        {maker_device(), identity_bytes({0, 1, 0}), ""}, // any model on the maker's IDs
        {maker_device(), identity_bytes({77, 3, 0x00010000}), ""},
        {maker_device(), identity_bytes({3, 2, 0x00020000}), no_logging},
        {maker_device(), eleven, incomplete},
        {maker_device(), thirteen, incomplete},
        {maker_device(), {}, incomplete},
        {bootloader_device(), identity_bytes({7, 1, 0x01000100}), ""},
        {bootloader_device(), identity_bytes({9, 1, 0x00020000}), ""},
        {bootloader_device(), identity_bytes({9, 0, 0x00020000}), no_logging},
        {bootloader_device(), identity_bytes({9, 1, 0x00010000}), no_main},
        {bootloader_device(), identity_bytes({0, 1, 0x00020000}), no_main},
        {bootloader_device(), identity_bytes({0, 1, 0x01000100}), no_main},
        {bootloader_device(), eleven, incomplete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_failure(c.device, c.reply), c.failure);

    const auto reply = identity_bytes({12, 0x3, 0x00020007});
    EXPECT_EQ(capture_device_info(maker_device(), reply.data(), reply.size()),
              (DeviceInfo{12, 3, 0x00020007}));
}

} // namespace
} // namespace tvr
