/*
 * Writes an OBD request or response as one line of text. obd_summary takes the first byte as the
 * service and hands the rest to the helper for that service: requests for data become lists of
 * names, responses become values, trouble codes or vehicle information. The parameter table
 * supplies names, widths and scaling alike, so one entry serves both the request and the response.
 * A service without a helper is written as plain hex.
 */
#include "decode/uds/obd.h"

#include "decode/signal_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tvr {

namespace {

// A service 01 parameter: value = (A, or 256A + B) * scale + offset.
struct Pid {
    // The search key: entries must stand in rising order for find_pid to work.
    std::uint8_t pid;
    std::string_view name;
    // 1 or 2 for a scaled value; current_data reads an entry of 0 as four bytes.
    std::uint8_t bytes;
    double scale;
    double offset;
    std::string_view unit;
};

// Maps a full byte to 100 %: a raw 128 gives about 50.2 %.
constexpr double percent = 100.0 / 255.0;

// SAE J1979 / ISO 15031-5, the service 01 parameter table (the common ones), sorted. Bytes 0 marks
// a parameter written specially (supported PIDs, monitor status).
constexpr Pid pids[] = {
    {0x00, "supported PIDs 01-20", 0, 0, 0, ""},
    {0x01, "monitor status", 0, 0, 0, ""},
    {0x04, "calculated engine load", 1, percent, 0, "%"},
    {0x05, "engine coolant temperature", 1, 1, -40, "degC"},
    {0x06, "short term fuel trim bank 1", 1, 100.0 / 128, -100, "%"},
    {0x07, "long term fuel trim bank 1", 1, 100.0 / 128, -100, "%"},
    {0x0A, "fuel pressure", 1, 3, 0, "kPa"},
    {0x0B, "intake manifold absolute pressure", 1, 1, 0, "kPa"},
    {0x0C, "engine speed", 2, 0.25, 0, "rpm"},
    {0x0D, "vehicle speed", 1, 1, 0, "km/h"},
    {0x0E, "timing advance", 1, 0.5, -64, "deg"},
    {0x0F, "intake air temperature", 1, 1, -40, "degC"},
    {0x10, "mass air flow rate", 2, 0.01, 0, "g/s"},
    {0x11, "throttle position", 1, percent, 0, "%"},
    {0x1F, "run time since engine start", 2, 1, 0, "s"},
    {0x20, "supported PIDs 21-40", 0, 0, 0, ""},
    {0x21, "distance with MIL on", 2, 1, 0, "km"},
    {0x2F, "fuel tank level", 1, percent, 0, "%"},
    {0x31, "distance since codes cleared", 2, 1, 0, "km"},
    {0x33, "barometric pressure", 1, 1, 0, "kPa"},
    {0x40, "supported PIDs 41-60", 0, 0, 0, ""},
    {0x42, "control module voltage", 2, 0.001, 0, "V"},
    {0x46, "ambient air temperature", 1, 1, -40, "degC"},
    {0x5C, "engine oil temperature", 1, 1, -40, "degC"},
    {0x5E, "engine fuel rate", 2, 0.05, 0, "L/h"},
    {0x60, "supported PIDs 61-80", 0, 0, 0, ""},
    {0x80, "supported PIDs 81-A0", 0, 0, 0, ""},
    {0xA0, "supported PIDs A1-C0", 0, 0, 0, ""},
    {0xC0, "supported PIDs C1-E0", 0, 0, 0, ""},
};

// SAE J1979 / ISO 15031-5, service 09 info types.
constexpr std::pair<std::uint8_t, std::string_view> infos[] = {
    {0x00, "supported info types"},
    {0x02, "VIN"},
    {0x04, "calibration ID"},
    {0x06, "calibration verification number"},
    {0x0A, "ECU name"},
};

const Pid* find_pid(std::uint8_t pid)
{
    // Finds the first entry not below pid, which may be another parameter: 0x02 lands on 0x04,
    // hence the equality test after it.
    auto it = std::lower_bound(std::begin(pids), std::end(pids), pid,
                               [](const Pid& p, std::uint8_t v) { return p.pid < v; });
    return it != std::end(pids) && it->pid == pid ? &*it : nullptr;
}

std::string hex_bytes(std::span<const std::uint8_t> d)
{
    std::string out;
    char b[4];
    for (std::uint8_t x : d) {
        // A space, two digits and the closing zero fill the buffer exactly.
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", x);
        out += b;
    }
    return out;
}

std::string hex_byte(std::uint8_t x)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02X", x);
    return b;
}

std::string printable(std::span<const std::uint8_t> d)
{
    std::string out;
    // Bytes outside printable ASCII are dropped, so zero padding around a VIN does not show.
    for (std::uint8_t c : d)
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
    return out;
}

// Bit 7 of the first byte names base + 1.
std::string supported(std::uint8_t base, std::span<const std::uint8_t> d)
{
    std::string out = "supported";
    // Stops after four bytes or at the end of a shorter span. With base 0x20, the bytes 80 01 set
    // i = 0 and i = 15, written as 21 and 30.
    for (unsigned i = 0; i < 32 && i / 8 < d.size(); ++i)
        if (d[i / 8] >> (7 - i % 8) & 1)
            out += " " + hex_byte(static_cast<std::uint8_t>(base + i + 1));
    return out;
}

// The values of a service 01 (or 02, after each PID's frame number) response body.
std::string current_data(std::span<const std::uint8_t> d, bool freeze_frame)
{
    std::string out;
    std::size_t at = 0;
    while (at < d.size()) {
        const std::uint8_t pid = d[at++];
        // Left in place, this byte would be taken for the first byte of the value.
        if (freeze_frame && at < d.size())
            ++at; // the frame number
        const Pid* p = find_pid(pid);
        if (!out.empty())
            out += ", ";
        // Four bytes for the special parameters, the table's width for the others, and 0 for an
        // unknown one, whose width cannot be known.
        const std::size_t need = p ? (p->bytes ? p->bytes : 4u) : 0u;
        // Without a width the next parameter cannot be located, so the remaining bytes are written
        // in hex and the walk ends. A value cut short ends the same way: 0C 1A gives "PID 0C 1A".
        if (!p || at + need > d.size()) {
            out += "PID " + hex_byte(pid) + (at < d.size() ? " " + hex_bytes(d.subspan(at)) : "");
            break;
        }
        const auto v = d.subspan(at, need);
        at += need;
        // Multiples of 0x20 are bit maps of the 32 parameters that follow them.
        if (pid % 0x20 == 0) {
            out += supported(pid, v);
        } else if (pid == 0x01) {
            // Bit 7 is the lamp and the lower seven bits the count: 0x83 gives "MIL on, 3 trouble
            // codes".
            out += std::string("MIL ") + (v[0] & 0x80 ? "on" : "off") + ", " + std::to_string(v[0] & 0x7F) +
                   " trouble codes";
        } else {
            // The high byte comes first: engine speed 1A F8 is 256 * 26 + 248 = 6904, times 0.25
            // is 1726 rpm.
            const double raw = p->bytes == 1 ? v[0] : 256.0 * v[0] + v[1];
            out += std::string(p->name) + " " + short_number(raw * p->scale + p->offset) + " " +
                   std::string(p->unit);
        }
    }
    return out;
}

std::string pid_list(std::span<const std::uint8_t> d)
{
    std::string out;
    for (std::uint8_t pid : d) {
        if (!out.empty())
            out += ", ";
        // A parameter missing from the table is still listed, by its number.
        const std::string_view name = obd_pid_name(pid);
        out += name.empty() ? "PID " + hex_byte(pid) : std::string(name);
    }
    return out;
}

std::string trouble_codes(std::span<const std::uint8_t> d)
{
    // On CAN the response gives the number of codes first.
    if (d.empty())
        return "no trouble codes";
    // The count is the one the response states, not the number of codes written after it.
    std::string out = std::to_string(d[0]) + " trouble codes";
    // Takes whole pairs only, so a single byte left at the end is not written. The body 01 03 01
    // gives "1 trouble codes: P0301".
    for (std::size_t at = 1; at + 2 <= d.size(); at += 2)
        out += (at == 1 ? ": " : ", ") + obd_trouble_code(d[at], d[at + 1]);
    return out;
}

std::string vehicle_information(std::span<const std::uint8_t> d)
{
    if (d.empty())
        return {};
    const std::uint8_t type = d[0];
    const std::string_view name = obd_info_name(type);
    const std::string label = name.empty() ? "info type " + hex_byte(type) : std::string(name);
    // The bit map is read straight after the type, with no item count skipped as it is below.
    if (type % 0x20 == 0)
        return supported(type, d.subspan(1));
    // After the type, the number of data items, then the items.
    const auto items = d.size() > 2 ? d.subspan(2) : std::span<const std::uint8_t>{};
    // These types carry text; the others are written in hex.
    if (type == 0x02 || type == 0x04 || type == 0x0A)
        return label + " " + printable(items);
    return label + (items.empty() ? "" : " " + hex_bytes(items));
}

} // namespace

std::string_view obd_pid_name(std::uint8_t pid)
{
    const Pid* p = find_pid(pid);
    return p ? p->name : std::string_view{};
}

std::string_view obd_info_name(std::uint8_t type)
{
    for (const auto& [t, name] : infos)
        if (t == type)
            return name;
    return {};
}

std::string obd_trouble_code(std::uint8_t high, std::uint8_t low)
{
    static constexpr char letters[] = {'P', 'C', 'B', 'U'};
    char text[8];
    // The top two bits choose the letter, the next two the first digit, and the remaining twelve
    // are three hex digits: C1 23 gives "U0123".
    std::snprintf(text, sizeof text, "%c%u%X%02X", letters[high >> 6], static_cast<unsigned>(high >> 4 & 3),
                  static_cast<unsigned>(high & 0xF), static_cast<unsigned>(low));
    return text;
}

std::string obd_summary(std::span<const std::uint8_t> payload)
{
    if (payload.empty())
        return {};
    const std::uint8_t service = payload[0];
    const auto body = payload.subspan(1);
    switch (service) {
    case 0x01:
        return pid_list(body);
    case 0x02:
        // In a freeze frame request the frame number follows the PID, and pid_list would take it
        // for another PID.
        return body.empty() ? std::string{} : pid_list(body.first(1));
    case 0x41:
        return current_data(body, false);
    case 0x42:
        return current_data(body, true);
    // Stored, pending and permanent trouble codes share one layout.
    case 0x43:
    case 0x47:
    case 0x4A:
        return trouble_codes(body);
    case 0x09:
        if (body.empty())
            return {};
        return obd_info_name(body[0]).empty() ? "info type " + hex_byte(body[0])
                                              : std::string(obd_info_name(body[0]));
    case 0x49:
        return vehicle_information(body);
    default:
        // The service byte itself is not repeated in the hex.
        return hex_bytes(body);
    }
}

} // namespace tvr
