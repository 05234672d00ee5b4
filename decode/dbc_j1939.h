// Which messages of a database are J1939 parameter groups, matched by PGN rather than identifier.
#pragma once

#include "decode/dbc.h"

namespace tvr {

// Sets DbcMessage::j1939 on every extended message that the file marks as a J1939 parameter group:
// its VFrameFormat (or the attribute's default) is "J1939PG", or the network's ProtocolType (or
// its default) is "J1939".
void mark_j1939_messages(Database& db);

} // namespace tvr
