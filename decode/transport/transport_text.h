// Transport messages as the window and tracelet-decode write them: protocol, endpoints, service or
// PGN, a summary that names a fault first, and the payload in hex.
#pragma once

#include "decode/decoder.h"
#include "decode/transport/transport_message.h"

#include <span>
#include <string>

namespace tvr {

// "J1939", "J1939 BAM", "J1939 RTS/CTS", "J1939 ETP", "ISO-TP", "ISO-TP FD".
std::string transport_protocol_text(const TransportMessage& m);
// J1939: the address in hex ("00", "FF" for global); ISO-TP: the identifier ("7E0", "18DAF110x",
// "6F1/12"), the target empty when nothing answered.
std::string transport_source_text(const TransportMessage& m);
std::string transport_target_text(const TransportMessage& m);
// J1939: "65226 DM1", or the database's message name for the PGN; ISO-TP: the UDS or OBD service.
std::string transport_service_text(const TransportMessage& m, const Decoder* decoder = nullptr);
// What went wrong ("wrong sequence number: expected 3, got 5"); empty for a complete message.
std::string transport_fault_text(const TransportMessage& m);
// The fault, then what the message says: J1939 protocol messages and the database's signals,
// UDS and OBD-II services.
std::string transport_summary(const TransportMessage& m, const Decoder* decoder = nullptr);
// "01 02 0A", upper case, one space between bytes.
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> data);

} // namespace tvr
