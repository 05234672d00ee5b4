// OBD-II (SAE J1979 / ISO 15031-5) on top of ISO-TP: the values of service 01 parameters, the
// vehicle information of service 09, and trouble codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tvr {

// "engine speed" for PID 0x0C of service 01; empty when the table does not know it.
std::string_view obd_pid_name(std::uint8_t pid);
// "VIN" for info type 0x02 of service 09; empty when unknown.
std::string_view obd_info_name(std::uint8_t type);

// The summary of an OBD request or response (its first byte the service, 0x01..0x0A or the
// response 0x41..0x4A): "engine speed 1726 rpm, vehicle speed 50 km/h", "VIN 1G1JC5444R7252367".
std::string obd_summary(std::span<const std::uint8_t> payload);

// "P0301" from the two bytes of a trouble code.
std::string obd_trouble_code(std::uint8_t high, std::uint8_t low);

} // namespace tvr
