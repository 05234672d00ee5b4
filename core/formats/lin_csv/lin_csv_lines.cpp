#include "core/formats/lin_csv/lin_csv_lines.h"

#include "core/digits.h"
#include "core/frame.h"
#include "core/text.h"

#include <stdexcept>

namespace tvr {

namespace {

void append_prefixed_hex(std::string& out, std::uint32_t value)
{
    char digits[10] = {'0', 'x'};
    out.append(digits, detail::put_hex(digits + 2, value, detail::upper_hex));
}

void append_decimal(std::string& out, std::uint64_t value)
{
    char digits[20];
    out.append(digits, detail::put_decimal(digits, value));
}

} // namespace

// 24.691250,0,0x3C,0x3C,8,01 02 03 04 05 06 07 08,0x7D,Enhanced,"Checksum",1
std::string lin_csv(const Frame& frame, std::uint32_t rate)
{
    validate(frame);
    if (rate == 0)
        throw std::runtime_error("Invalid timestamp rate");
    std::string out;
    out.reserve(128);
    append_seconds(out, frame.time, rate);
    out += ',';
    append_decimal(out, frame.bus);
    out += ',';
    append_prefixed_hex(out, frame.id);
    out += ',';
    append_prefixed_hex(out, frame.pid);
    out += ',';
    append_decimal(out, frame.length);
    out += ',';
    out += data_text(frame, 16);
    out += ',';
    append_prefixed_hex(out, frame.checksum);
    out += ',';
    out += lin_checksum_type_text(frame.checksum_type);
    out += ",\"";
    out += lin_errors(frame);
    out += "\",";
    append_decimal(out, frame.marker_bits);
    out += "\r\n";
    return out;
}

} // namespace tvr
