#include "decode/isotp/isotp_pairs.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace tvr {

namespace {

bool hex_number(std::string_view text, std::uint32_t& out)
{
    if (text.empty() || text.size() > 8)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return ec == std::errc{} && end == text.data() + text.size();
}

// One side: ID[x][/TA|+AE]. `mark` receives '/' or '+' when an address byte was given.
bool endpoint(std::string_view text, IsoTpEndpoint& out, char& mark)
{
    mark = 0;
    const std::size_t at = text.find_first_of("/+");
    std::string_view id = text.substr(0, at);
    if (at != std::string_view::npos) {
        mark = text[at];
        std::uint32_t byte = 0;
        if (!hex_number(text.substr(at + 1), byte) || byte > 0xFF)
            return false;
        out.byte = static_cast<std::int16_t>(byte);
    }
    bool extended = false;
    if (!id.empty() && (id.back() == 'x' || id.back() == 'X')) {
        extended = true;
        id.remove_suffix(1);
    }
    std::uint32_t value = 0;
    if (!hex_number(id, value))
        return false;
    // An identifier above 0x7FF can only be a 29-bit one.
    if (value > 0x7FF)
        extended = true;
    if (value > 0x1FFFFFFF)
        return false;
    out.id = value | (extended ? 0x80000000u : 0u);
    return true;
}

} // namespace

IsoTpPair parse_isotp_pair(std::string_view text)
{
    const auto fail = [&]() -> IsoTpPair {
        throw std::runtime_error("Not an ISO-TP identifier pair: \"" + std::string(text) +
                                 "\" (write REQUEST:RESPONSE in hex, as 7E0:7E8, 18DA10F1x:18DAF110x, "
                                 "6F1/12:612/F1 or 7E0+03:7E8+03)");
    };
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return fail();
    IsoTpPair p;
    char a = 0, b = 0;
    if (!endpoint(text.substr(0, colon), p.request, a) || !endpoint(text.substr(colon + 1), p.response, b))
        return fail();
    // Both sides are addressed the same way, and the two sides differ.
    if (a != b || (p.request.id == p.response.id && p.request.byte == p.response.byte))
        return fail();
    p.mixed = a == '+';
    return p;
}

std::string isotp_endpoint_text(std::uint32_t id, std::int16_t byte, bool mixed)
{
    char text[24];
    const bool extended = (id & 0x80000000u) != 0;
    int n = std::snprintf(text, sizeof text, extended ? "%X" : "%03X", id & 0x1FFFFFFFu);
    if (extended)
        text[n++] = 'x';
    text[n] = 0;
    if (byte >= 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%c%02X", mixed ? '+' : '/',
                      static_cast<unsigned>(byte));
    return text;
}

} // namespace tvr
