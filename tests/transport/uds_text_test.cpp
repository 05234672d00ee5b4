// UDS and OBD-II payloads as text: services, responses, negative response codes, sessions, security
// access, identifiers, and OBD values worked out from the public PID formulas.
#include "decode/uds/obd.h"
#include "decode/uds/uds_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvr {
namespace {

// The head is taken by value and grown, so a case can give its service and identifier bytes as
// numbers and the rest as characters.
std::vector<std::uint8_t> with_text(std::vector<std::uint8_t> head, const char* text)
{
    // The closing zero ends the loop and is not added: three head bytes and a VIN of 17 characters
    // make a payload of 20.
    for (const char* p = text; *p; ++p)
        head.push_back(static_cast<std::uint8_t>(*p));
    return head;
}

TEST(UdsText, ServicesAndSummaries)
{
    // Some values to check by hand: in the session response 0x0032 is 50 ms, while 0x01F4 is 500
    // steps of 10 ms, so 5000 ms. Sub-function 0x82 is 0x02 with the top bit asking for no
    // response. Security sub-functions go in pairs, odd for the seed and even for the key, so 04
    // is the key of level 2. In the supported-PID mask the highest bit of the first byte is PID
    // 01: 0xBE gives 01 and 03 to 07. Trouble code bytes C1 00 have 11 as their top two bits,
    // which is the letter U, then 0100.
    const struct {
        // The whole payload with the service byte first, without any transport length bytes.
        std::vector<std::uint8_t> payload;
        const char* service;
        // What has no name falls back to hex: NRC 01, PID 99 and service BA keep their numbers.
        // The bytes 7E 50 of identifier 0100 are printable characters, yet are expected as hex,
        // while F190 and F198 give quoted text.
        const char* summary;
    } cases[] = {
        {{0x10, 0x03}, "10 DiagnosticSessionControl", "03 extendedDiagnosticSession"},
        {{0x10, 0x82}, "10 DiagnosticSessionControl", "02 programmingSession (no response wanted)"},
        {{0x50, 0x03, 0x00, 0x32, 0x01, 0xF4},
         "50 DiagnosticSessionControl response",
         "03 extendedDiagnosticSession, P2 50 ms, P2* 5000 ms"},
        {{0x11, 0x01}, "11 ECUReset", "01 hardReset"},
        {{0x7F, 0x22, 0x78},
         "7F negative response",
         "22 ReadDataByIdentifier rejected: NRC 78 requestCorrectlyReceived-ResponsePending"},
        {{0x7F, 0x27, 0x35}, "7F negative response", "27 SecurityAccess rejected: NRC 35 invalidKey"},
        {{0x7F, 0x99, 0x01}, "7F negative response", "99 rejected: NRC 01"},
        {{0x27, 0x01}, "27 SecurityAccess", "request seed, level 1"},
        {{0x67, 0x01, 0x12, 0x34}, "67 SecurityAccess response", "seed, level 1: 12 34"},
        {{0x27, 0x04, 0xAA, 0xBB}, "27 SecurityAccess", "send key, level 2: AA BB"},
        {{0x67, 0x04}, "67 SecurityAccess response", "key accepted, level 2"},
        {{0x22, 0xF1, 0x90, 0xF1, 0x87},
         "22 ReadDataByIdentifier",
         "F190 VIN, F187 vehicleManufacturerSparePartNumber"},
        {with_text({0x62, 0xF1, 0x90}, "WDB2030461A123456"), "62 ReadDataByIdentifier response",
         "F190 VIN = \"WDB2030461A123456\""},
        {{0x62, 0x01, 0x00, 0x7E, 0x50}, "62 ReadDataByIdentifier response", "0100 = 7E 50"},
        {{0x2E, 0xF1, 0x98, 0x41, 0x42, 0x43, 0x44},
         "2E WriteDataByIdentifier",
         "F198 repairShopCodeOrTesterSerialNumber = \"ABCD\""},
        {{0x6E, 0xF1, 0x98},
         "6E WriteDataByIdentifier response",
         "F198 repairShopCodeOrTesterSerialNumber written"},
        {{0x31, 0x01, 0xFF, 0x00, 0x01}, "31 RoutineControl", "start routine FF00 eraseMemory, options 01"},
        {{0x71, 0x03, 0x02, 0x02, 0x00}, "71 RoutineControl response", "results of routine 0202: 00"},
        {{0x3E, 0x80}, "3E TesterPresent", "tester present (no response wanted)"},
        {{0x36, 0x05, 1, 2, 3}, "36 TransferData", "block 5, 3 bytes"},
        {{0x14, 0xFF, 0xFF, 0xFF}, "14 ClearDiagnosticInformation", "all groups"},
        {{0xBA, 0x01}, "BA", "01"},
        // OBD-II: 256 * 0x1A + 0xF8 = 6904, / 4 = 1726 rpm; 0x32 = 50 km/h; 0x7B - 40 = 83 degC.
        {{0x01, 0x0C, 0x0D}, "01 OBD current data", "engine speed, vehicle speed"},
        {{0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32},
         "41 OBD current data response",
         "engine speed 1726 rpm, vehicle speed 50 km/h"},
        {{0x41, 0x05, 0x7B}, "41 OBD current data response", "engine coolant temperature 83 degC"},
        {{0x41, 0x00, 0xBE, 0x1F, 0xA8, 0x13},
         "41 OBD current data response",
         "supported 01 03 04 05 06 07 0C 0D 0E 0F 10 11 13 15 1C 1F 20"},
        {{0x41, 0x01, 0x83, 0x07, 0xE5, 0x00}, "41 OBD current data response", "MIL on, 3 trouble codes"},
        {{0x41, 0x99, 0x01}, "41 OBD current data response", "PID 99 01"},
        {{0x09, 0x02}, "09 OBD vehicle information", "VIN"},
        {with_text({0x49, 0x02, 0x01}, "1G1JC5444R7252367"), "49 OBD vehicle information response",
         "VIN 1G1JC5444R7252367"},
        {{0x43, 0x02, 0x01, 0x33, 0xC1, 0x00},
         "43 OBD stored trouble codes response",
         "2 trouble codes: P0133, U0100"},
    };
    // Each payload goes through both functions on its own; nothing carries over from one case to
    // the next.
    for (const auto& c : cases) {
        // Several cases share a service text, so a failure is told apart by the payload and
        // summary as well.
        SCOPED_TRACE(c.service);
        EXPECT_EQ(uds_service_text(c.payload), c.service);
        EXPECT_EQ(uds_summary(c.payload), c.summary);
    }
    // An empty payload has no service byte to look at, and has to give an empty summary instead of
    // reading one.
    EXPECT_EQ(uds_summary({}), "");
}

} // namespace
} // namespace tvr
