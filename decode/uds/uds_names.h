// Names of UDS (ISO 14229-1) services, negative response codes, sessions, data identifiers and
// routine identifiers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvr {

// The request's name for a service identifier ("ReadDataByIdentifier"); empty when unknown. A
// positive response (the identifier + 0x40) is named by its request's name.
std::string_view uds_service_name(std::uint8_t sid);
// "requestCorrectlyReceived-ResponsePending" for 0x78; empty when unknown.
std::string_view uds_negative_response_name(std::uint8_t nrc);
// "extendedDiagnosticSession" for 0x03; empty when unknown.
std::string_view uds_session_name(std::uint8_t session);
// "softReset" for 0x03; empty when unknown.
std::string_view uds_reset_name(std::uint8_t type);
// "VIN" for 0xF190; empty when unknown.
std::string_view uds_data_identifier_name(std::uint16_t did);
// "eraseMemory" for 0xFF00; empty when unknown.
std::string_view uds_routine_name(std::uint16_t rid);

} // namespace tvr
