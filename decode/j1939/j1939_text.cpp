#include "decode/j1939/j1939_text.h"

#include "decode/j1939/j1939_names.h"
#include "decode/j1939/j1939_transport.h"

#include <cstdio>
#include <iterator>

namespace tvr {

namespace {

// J1939-73, the table of failure mode identifiers.
constexpr const char* fmi_texts[] = {
    "above normal (most severe)",
    "below normal (most severe)",
    "erratic, intermittent or incorrect",
    "voltage above normal",
    "voltage below normal",
    "current below normal or open circuit",
    "current above normal or grounded circuit",
    "mechanical system not responding",
    "abnormal frequency or pulse width",
    "abnormal update rate",
    "abnormal rate of change",
    "root cause not known",
    "bad intelligent device",
    "out of calibration",
    "special instructions",
    "above normal (least severe)",
    "above normal (moderately severe)",
    "below normal (least severe)",
    "below normal (moderately severe)",
    "received network data in error",
    "data drifted high",
    "data drifted low",
};

const char* lamp_text(std::uint8_t state)
{
    static constexpr const char* texts[] = {"off", "on", "error", "n/a"};
    return texts[state & 3];
}

Dm1Lamps lamps_of(std::uint8_t byte)
{
    return {static_cast<std::uint8_t>(byte >> 6 & 3), static_cast<std::uint8_t>(byte >> 4 & 3),
            static_cast<std::uint8_t>(byte >> 2 & 3), static_cast<std::uint8_t>(byte & 3)};
}

std::uint32_t le24(std::span<const std::uint8_t> d, std::size_t at)
{
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16;
}

std::string dm1_summary(std::span<const std::uint8_t> data)
{
    if (data.size() < 2)
        return "too short for the lamp states";
    const Dm1 dm = read_dm1(data);
    std::string out = std::string("MIL ") + lamp_text(dm.lamps.malfunction) + ", red stop " +
                      lamp_text(dm.lamps.red_stop) + ", amber warning " + lamp_text(dm.lamps.amber_warning) +
                      ", protect " + lamp_text(dm.lamps.protect);
    if (dm.codes.empty())
        out += "; no active codes";
    for (const TroubleCode& c : dm.codes) {
        out += "; SPN " + std::to_string(c.spn) + " FMI " + std::to_string(c.fmi);
        if (const char* t = fmi_text(c.fmi); *t)
            out += std::string(" (") + t + ")";
        out += " OC " + std::to_string(c.occurrences);
    }
    return out;
}

std::string acknowledgement_summary(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return "too short";
    static constexpr const char* controls[] = {"ACK", "NACK", "access denied", "cannot respond"};
    std::string out = data[0] < 4 ? controls[data[0]] : "control " + std::to_string(data[0]);
    char address[8];
    std::snprintf(address, sizeof address, "%02X", data[4]);
    return out + " of PGN " + pgn_text(le24(data, 5) & 0x3FFFF) + " for address " + address;
}

std::string address_claim_summary(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return "too short";
    std::uint64_t name = 0;
    for (int i = 7; i >= 0; --i)
        name = name << 8 | data[static_cast<std::size_t>(i)];
    char text[160];
    std::snprintf(text, sizeof text,
                  "NAME %08X%08X: identity %u, manufacturer %u, function %u, instance %u/%u, "
                  "industry group %u%s",
                  static_cast<unsigned>(name >> 32), static_cast<unsigned>(name & 0xFFFFFFFFu),
                  static_cast<unsigned>(name & 0x1FFFFF), static_cast<unsigned>(name >> 21 & 0x7FF),
                  static_cast<unsigned>(name >> 40 & 0xFF), static_cast<unsigned>(name >> 35 & 0x1F),
                  static_cast<unsigned>(name >> 32 & 0x7), static_cast<unsigned>(name >> 60 & 0x7),
                  name >> 63 ? ", arbitrary address capable" : "");
    return text;
}

// Software identification, component and vehicle identification: text fields ended by '*'
// (J1939-71), the software's after a count of fields.
std::string text_fields(std::span<const std::uint8_t> data, bool counted)
{
    std::string out, field;
    for (std::size_t i = counted ? 1 : 0; i < data.size(); ++i) {
        const auto c = static_cast<char>(data[i]);
        if (c == '*') {
            out += (out.empty() ? "" : ", ") + field;
            field.clear();
        } else if (c >= 0x20 && c < 0x7F) {
            field += c;
        }
    }
    if (!field.empty())
        out += (out.empty() ? "" : ", ") + field;
    return out;
}

} // namespace

Dm1 read_dm1(std::span<const std::uint8_t> data)
{
    Dm1 dm;
    if (data.size() < 2)
        return dm;
    dm.lamps = lamps_of(data[0]);
    dm.flash = lamps_of(data[1]);
    for (std::size_t at = 2; at + 4 <= data.size(); at += 4) {
        const std::uint32_t word = le24(data, at) | std::uint32_t{data[at + 3]} << 24;
        if (word == 0 || word == 0xFFFFFFFFu)
            continue;
        TroubleCode c;
        c.spn = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                (std::uint32_t{data[at + 2]} >> 5) << 16;
        c.fmi = data[at + 2] & 0x1F;
        c.occurrences = data[at + 3] & 0x7F;
        dm.codes.push_back(c);
    }
    return dm;
}

const char* fmi_text(std::uint8_t fmi)
{
    if (fmi < std::size(fmi_texts))
        return fmi_texts[fmi];
    return fmi == 31 ? "condition exists" : "";
}

std::string pgn_text(std::uint32_t pgn)
{
    std::string out = std::to_string(pgn);
    if (const PgnName* n = find_pgn_name(pgn))
        out += " " + std::string(n->acronym);
    return out;
}

std::string j1939_summary(std::uint32_t pgn, std::span<const std::uint8_t> data)
{
    switch (pgn) {
    case j1939_pgn_of::dm1:
    case j1939_pgn_of::dm2:
        return dm1_summary(data);
    case j1939_pgn_of::request:
        if (data.size() < 3)
            return "too short";
        return "request for PGN " + pgn_text(le24(data, 0) & 0x3FFFF);
    case j1939_pgn_of::acknowledgement:
        return acknowledgement_summary(data);
    case j1939_pgn_of::address_claimed:
        return address_claim_summary(data);
    case 0xFEDA: // software identification
        return text_fields(data, true);
    case 0xFEEB: // component identification
    case 0xFEEC: // vehicle identification
        return text_fields(data, false);
    default:
        return {};
    }
}

} // namespace tvr
