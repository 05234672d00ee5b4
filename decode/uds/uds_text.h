// UDS (ISO 14229-1) and OBD-II payloads as text: the service a message is and a short summary of
// what it says.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tvr {

// "22 ReadDataByIdentifier", "62 ReadDataByIdentifier response", "7F negative response",
// "41 OBD current data response"; the identifier in hex alone when the table does not know it.
std::string uds_service_text(std::span<const std::uint8_t> payload);

// "F190 VIN = WDB2030461A123456", "NRC 78 requestCorrectlyReceived-ResponsePending",
// "request seed, level 1", "engine speed 1726 rpm", ...
std::string uds_summary(std::span<const std::uint8_t> payload);

} // namespace tvr
