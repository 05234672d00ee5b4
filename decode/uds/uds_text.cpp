#include "decode/uds/uds_text.h"

#include "decode/uds/obd.h"
#include "decode/uds/uds_names.h"

#include <cstdio>

namespace tvr {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t negative_response = 0x7F;

bool obd_service(std::uint8_t sid)
{
    return (sid >= 0x01 && sid <= 0x0A) || (sid >= 0x41 && sid <= 0x4A);
}

// A positive response is its request's identifier + 0x40.
bool is_response(std::uint8_t sid)
{
    return (sid >= 0x41 && sid <= 0x4A) || (sid >= 0x50 && sid <= 0x7E) || (sid >= 0xC3 && sid <= 0xC7);
}

std::string hex(std::uint32_t v, int digits)
{
    char b[12];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

std::string hex_bytes(Bytes d, std::size_t most = 32)
{
    std::string out;
    for (std::size_t i = 0; i < d.size() && i < most; ++i)
        out += (i ? " " : "") + hex(d[i], 2);
    if (d.size() > most)
        out += " ...";
    return out;
}

// Text when every byte is printable and there are at least four (a VIN, a part number), hex
// otherwise: two printable bytes are more often a number.
std::string value_text(Bytes d)
{
    if (d.empty())
        return "(empty)";
    bool text = true;
    std::size_t end = d.size();
    while (end > 0 && (d[end - 1] == 0 || d[end - 1] == 0x20 || d[end - 1] == 0xFF))
        --end; // padding
    for (std::size_t i = 0; i < end; ++i)
        text = text && d[i] >= 0x20 && d[i] < 0x7F;
    if (text && end >= 4)
        return "\"" + std::string(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(end)) + "\"";
    return hex_bytes(d);
}

std::uint16_t be16(Bytes d, std::size_t at)
{
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::string named(std::uint32_t value, int digits, std::string_view name)
{
    return hex(value, digits) + (name.empty() ? "" : " " + std::string(name));
}

std::string did_text(std::uint16_t did)
{
    return named(did, 4, uds_data_identifier_name(did));
}

std::string with_suppress(const std::string& text, std::uint8_t sub)
{
    return sub & 0x80 ? text + " (no response wanted)" : text;
}

std::string session(Bytes d, bool response)
{
    if (d.size() < 2)
        return {};
    const std::uint8_t sub = d[1] & 0x7F;
    std::string out = named(sub, 2, uds_session_name(sub));
    if (response && d.size() >= 6)
        out += ", P2 " + std::to_string(be16(d, 2)) + " ms, P2* " + std::to_string(be16(d, 4) * 10) + " ms";
    return response ? out : with_suppress(out, d[1]);
}

std::string security(Bytes d, bool response)
{
    if (d.size() < 2)
        return {};
    const std::uint8_t sub = d[1] & 0x7F;
    const bool seed = sub % 2 == 1;
    const std::string level = "level " + std::to_string((sub + 1) / 2);
    const Bytes rest = d.subspan(2);
    if (!response)
        return seed ? "request seed, " + level
                    : "send key, " + level + (rest.empty() ? "" : ": " + hex_bytes(rest));
    if (seed)
        return "seed, " + level + (rest.empty() ? "" : ": " + hex_bytes(rest));
    return "key accepted, " + level;
}

std::string read_data(Bytes d, bool response)
{
    if (!response) {
        std::string out;
        for (std::size_t at = 1; at + 2 <= d.size(); at += 2)
            out += (at > 1 ? ", " : "") + did_text(be16(d, at));
        return out;
    }
    // The identifiers' lengths are the ECU's: the value runs to the end.
    if (d.size() < 3)
        return {};
    return did_text(be16(d, 1)) + " = " + value_text(d.subspan(3));
}

std::string write_data(Bytes d, bool response)
{
    if (d.size() < 3)
        return {};
    if (response)
        return did_text(be16(d, 1)) + " written";
    return did_text(be16(d, 1)) + " = " + value_text(d.subspan(3));
}

std::string routine(Bytes d, bool response)
{
    if (d.size() < 4)
        return {};
    static constexpr const char* steps[] = {"", "start", "stop", "results of"};
    const std::uint8_t sub = d[1] & 0x7F;
    const std::string step = sub < 4 && sub > 0 ? steps[sub] : "sub-function " + hex(sub, 2) + " of";
    const std::uint16_t rid = be16(d, 2);
    std::string out = step + " routine " + named(rid, 4, uds_routine_name(rid));
    if (d.size() > 4)
        out += (response ? ": " : ", options ") + hex_bytes(d.subspan(4));
    return out;
}

std::string negative(Bytes d)
{
    if (d.size() < 3)
        return "negative response";
    const std::string_view service = uds_service_name(d[1]);
    const std::string_view code = uds_negative_response_name(d[2]);
    return named(d[1], 2, service) + " rejected: NRC " + named(d[2], 2, code);
}

std::string uds(Bytes d)
{
    const std::uint8_t sid = d[0];
    const bool response = is_response(sid);
    const std::uint8_t request = response ? static_cast<std::uint8_t>(sid - 0x40) : sid;
    switch (request) {
    case 0x10:
        return session(d, response);
    case 0x11:
        if (d.size() < 2)
            return {};
        return response ? named(d[1] & 0x7F, 2, uds_reset_name(d[1] & 0x7F))
                        : with_suppress(named(d[1] & 0x7F, 2, uds_reset_name(d[1] & 0x7F)), d[1]);
    case 0x14:
        if (response || d.size() < 4)
            return {};
        return d[1] == 0xFF && d[2] == 0xFF && d[3] == 0xFF ? "all groups"
                                                            : "group " + hex_bytes(d.subspan(1, 3));
    case 0x22:
        return read_data(d, response);
    case 0x27:
        return security(d, response);
    case 0x2E:
        return write_data(d, response);
    case 0x31:
        return routine(d, response);
    case 0x36:
        if (d.size() < 2)
            return {};
        return "block " + std::to_string(d[1]) + ", " + std::to_string(d.size() - 2) + " bytes";
    case 0x3E:
        return d.size() >= 2 ? with_suppress("tester present", d[1]) : "tester present";
    default:
        return hex_bytes(d.subspan(1));
    }
}

} // namespace

std::string uds_service_text(Bytes payload)
{
    if (payload.empty())
        return {};
    const std::uint8_t sid = payload[0];
    if (sid == negative_response)
        return "7F negative response";
    if (is_response(sid)) {
        const std::string_view name = uds_service_name(static_cast<std::uint8_t>(sid - 0x40));
        return hex(sid, 2) + (name.empty() ? "" : " " + std::string(name) + " response");
    }
    return named(sid, 2, uds_service_name(sid));
}

std::string uds_summary(Bytes payload)
{
    if (payload.empty())
        return {};
    if (payload[0] == negative_response)
        return negative(payload);
    if (obd_service(payload[0]))
        return obd_summary(payload);
    return uds(payload);
}

} // namespace tvr
