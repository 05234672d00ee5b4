#include "core/usb_ids.h"
#include "usb/udev_rule.h"

#include <gtest/gtest.h>

namespace tvr {
namespace {

TEST(UdevRule, GrantsTheSeatUserBothIdPairs)
{
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04x", maker_vendor_id);
    const std::string rule = udev_rule();
    EXPECT_NE(rule.find(std::string("ATTR{idVendor}==\"") + vendor + "\", TAG+=\"uaccess\"\n"),
              std::string::npos)
        << rule;
    EXPECT_NE(rule.find("ATTR{idVendor}==\"1cbe\", ATTR{idProduct}==\"00ff\", TAG+=\"uaccess\"\n"),
              std::string::npos)
        << rule;
    EXPECT_EQ(rule.back(), '\n');
}

TEST(UdevRule, AccessHintOnlyForARefusedDevice)
{
    EXPECT_NE(
        access_denied_hint("Access selected logger device; close any active Tunedesk connection to this "
                           "module: LIBUSB_ERROR_ACCESS")
            .find("60-nelvar-tracelet.rules"),
        std::string::npos);
    EXPECT_EQ(
        access_denied_hint("Access selected logger device; close any active Tunedesk connection to this "
                           "module: LIBUSB_ERROR_BUSY"),
        "");
}

} // namespace
} // namespace tvr
