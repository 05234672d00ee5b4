/*
 * Appends one transport message to the caller's string as a CSV line, field by field in the column
 * order of transport_csv_header, so the two must change together.
 */
#include "decode/transport/transport_csv.h"

#include "core/text.h"
#include "decode/signal_csv.h"
#include "decode/transport/transport_text.h"

namespace tvr {

void append_transport_row(std::string& out, const TransportMessage& m, std::uint32_t rate,
                          const Decoder* decoder)
{
    // A rate of 0 is passed on as 1, which makes one tick one second.
    append_seconds(out, m.time, rate ? rate : 1);
    out += ',';
    out += std::to_string(unsigned{m.bus} + 1);
    out += ',';
    append_csv_field(out, transport_protocol_text(m));
    out += ',';
    append_csv_field(out, transport_source_text(m));
    out += ',';
    append_csv_field(out, transport_target_text(m));
    out += ',';
    append_csv_field(out, transport_service_text(m, decoder));
    out += ',';
    // Counts the bytes held, which after a fault can be fewer than m.length announces.
    out += std::to_string(m.data.size());
    out += ',';
    append_csv_field(out, transport_summary(m, decoder));
    out += ',';
    append_hex_bytes(out, m.data);
    out += '\n';
}

} // namespace tvr
