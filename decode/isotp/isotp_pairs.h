// ISO-TP identifier pairs: which identifiers carry a conversation, and how the frames are addressed
// (layout.md beside this file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// One side of a conversation: the identifier its frames use (bit 31 set for a 29-bit one) and, for
// extended or mixed addressing, their first data byte.
struct IsoTpEndpoint {
    std::uint32_t id = 0;
    std::int16_t byte = -1; // -1: normal addressing
};

struct IsoTpPair {
    IsoTpEndpoint request;  // the tester's side
    IsoTpEndpoint response; // the ECU's side
    bool mixed = false;     // the bytes are address extensions, not target addresses
};

struct IsoTpOptions {
    std::vector<IsoTpPair> pairs;
    // Also read the identifiers of normal fixed and mixed 29-bit addressing, the OBD identifiers,
    // and pairs found from a flow control answering a first frame.
    bool automatic = true;
};

// "7E0:7E8", "18DA10F1x:18DAF110x", "6F1/12:612/F1" (extended), "7E0+03:7E8+03" (mixed). Throws
// std::runtime_error naming the text when it is not such a pair.
IsoTpPair parse_isotp_pair(std::string_view text);

// "7E0", "18DAF110x", "6F1/12", "7E0+03".
std::string isotp_endpoint_text(std::uint32_t id, std::int16_t byte, bool mixed);

} // namespace tvr
