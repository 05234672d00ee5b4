/*
 * Writes the texts of a transport message's row: protocol, endpoints, service or PGN, and a
 * summary. The functions choose by protocol first, then by mode or fault, because the same fields
 * of the message mean different things in each case. A fault takes the place of the content in the
 * summary. For J1939 the payload is also put into a frame, so that the decoder's database can name
 * the message and its signals before the built-in texts are tried.
 */
#include "decode/transport/transport_text.h"

#include "decode/isotp/isotp_pairs.h"
#include "decode/j1939/j1939_id.h"
#include "decode/j1939/j1939_names.h"
#include "decode/j1939/j1939_text.h"
#include "decode/signal_text.h"
#include "decode/uds/uds_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tvr {

namespace {

// Keeps the low byte alone, so 0x1F0 gives "F0"; two digits and the closing zero fit in the
// buffer.
std::string hex2(unsigned v)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return b;
}

// The database message of a J1939 message's PGN, with the payload in a frame for its signals.
const DecodedMessage* database_message(const TransportMessage& m, const Decoder* decoder, Frame& frame)
{
    // An ISO-TP message has no PGN to look up, so it never reaches the database.
    if (!decoder || decoder->empty() || m.protocol != TransportProtocol::J1939)
        return nullptr;
    frame = Frame{};
    // A message sent in several packets has no single identifier carrying its own PGN, so one is
    // put together from its priority, PGN and addresses.
    frame.id = j1939_identifier(m.priority, m.pgn, static_cast<std::uint8_t>(m.target),
                                static_cast<std::uint8_t>(m.source));
    frame.flags = Extended;
    frame.bus = m.bus;
    // Only the first 64 bytes reach the signals: a payload of 100 bytes gives a length of 64.
    frame.length = static_cast<std::uint8_t>(std::min<std::size_t>(m.data.size(), 64));
    // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (frame.length)
        std::memcpy(frame.data, m.data.data(), frame.length);
    return decoder->find(frame);
}

std::string j1939_fault(const TransportMessage& m)
{
    // Serves the faults where got counts packets received and expected is the total; other cases
    // read the same two fields as packet numbers.
    const std::string packets = std::to_string(m.got) + " of " + std::to_string(m.expected) + " packets";
    switch (m.fault) {
    case TransportFault::Aborted: {
        const std::string_view reason = j1939_abort_reason(m.detail);
        return "connection aborted: " + (reason.empty() ? std::string("reason") : std::string(reason)) +
               " (" + std::to_string(m.detail) + ")" + (m.expected ? ", after " + packets : "");
    }
    case TransportFault::TimedOut: {
        // Indexed by detail, so the order must stay that of T1 to T4 in TransportTimer; a higher
        // value leaves the wait out.
        static constexpr const char* waits[] = {
            "T1 (750 ms) waiting for a data packet", "T2 (1250 ms) waiting for data after the CTS",
            "T3 (1250 ms) waiting for the responder", "T4 (1050 ms) waiting for the CTS after a hold"};
        // With expected 5 and got 7 this ends "packet 5 missing, packet 7 seen"; a got of 0 means
        // no later packet was seen, and it ends "packet 5 was next".
        return std::string("time-out ") + (m.detail < 4 ? waits[m.detail] : "") + ", packet " +
               std::to_string(m.expected) +
               (m.got ? " missing, packet " + std::to_string(m.got) + " seen" : " was next");
    }
    case TransportFault::WrongSequence:
        if (m.mode == TransportMode::Extended && m.got != m.expected && m.frames.size() > 1)
            return "packet " + std::to_string(m.expected + 1) + " missing: DPO offset " +
                   std::to_string(m.got) + " after " + std::to_string(m.expected) + " packets";
        return "packet " + std::to_string(m.expected) + " missing: packet " + std::to_string(m.got) +
               " followed";
    case TransportFault::RepeatedPacket:
        return "repeated packet " + std::to_string(m.got) + " (packet " + std::to_string(m.expected) +
               " was next)";
    case TransportFault::Interrupted:
        return "interrupted by a new message after " + packets;
    case TransportFault::UnexpectedData:
        return "data packet " + std::to_string(m.got) + " with no message in progress";
    case TransportFault::UnexpectedControl:
        // A nonzero expected marks an acknowledgement that came before all packets had; with 0 the
        // text gives the control byte held in detail.
        if (m.expected)
            return "end of message acknowledged after only " + packets;
        return "control " + std::to_string(m.detail) + " with no message in progress";
    case TransportFault::Invalid:
        // These kinds are numbered apart from the ISO-TP ones: 1 is a wrong frame length here, but
        // an unknown PCI in isotp_fault.
        switch (m.detail) {
        case 1:
            return "frame of " + std::to_string(m.got) + " bytes, 8 needed";
        case 2:
            return "announces a size and packet count that cannot be";
        default:
            return "control byte that cannot be here";
        }
    default:
        return {};
    }
}

std::string isotp_fault(const TransportMessage& m)
{
    // Here got and expected are bytes, while WrongSequence below reads them as sequence numbers.
    const std::string bytes = std::to_string(m.got) + " of " + std::to_string(m.expected) + " bytes";
    switch (m.fault) {
    case TransportFault::TimedOut:
        // Any other timer is written as N_Cr, the only other one ISO-TP has.
        if (m.detail == static_cast<std::uint8_t>(TransportTimer::N_Bs))
            return "N_Bs time-out: no flow control within 1000 ms, " + bytes;
        return "N_Cr time-out: no consecutive frame within 1000 ms, " + bytes;
    case TransportFault::WrongSequence:
        return "wrong sequence number: expected " + std::to_string(m.expected) + ", got " +
               std::to_string(m.got);
    case TransportFault::Interrupted:
        return "consecutive frames missing: a new message after " + bytes;
    case TransportFault::UnexpectedData:
        return "consecutive frame " + std::to_string(m.got) + " with no first frame";
    case TransportFault::UnexpectedControl:
        return "unexpected flow control";
    case TransportFault::Overflow:
        return "flow control: overflow, the receiver refused " + std::to_string(m.expected) + " bytes";
    case TransportFault::Invalid:
        switch (m.detail) {
        case 1:
            return "not an ISO-TP frame (PCI " + hex2(m.got) + ")";
        case 2:
            // For example, got 9 and expected 7 give "single frame length 9 in a frame with room
            // for 7".
            return "single frame length " + std::to_string(m.got) + " in a frame with room for " +
                   std::to_string(m.expected);
        case 3:
            return "first frame that cannot be (length " + std::to_string(m.got) + ")";
        case 4:
            return "flow control status " + std::to_string(m.got) + " that cannot be";
        default:
            return "flow control too short";
        }
    // Faults that only J1939 has, such as RepeatedPacket, give an empty text.
    default:
        return {};
    }
}

} // namespace

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> data)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Three characters per byte is one more than needed, as the first byte has no space before it:
    // 3 bytes take 8.
    out.reserve(out.size() + data.size() * 3);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Tests the index and not whether out is empty, because out may already hold the earlier
        // fields of a CSV row.
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
}

std::string transport_protocol_text(const TransportMessage& m)
{
    if (m.protocol == TransportProtocol::IsoTp)
        return m.fd ? "ISO-TP FD" : "ISO-TP";
    switch (m.mode) {
    case TransportMode::Broadcast:
        return "J1939 BAM";
    case TransportMode::Connection:
        return "J1939 RTS/CTS";
    case TransportMode::Extended:
        return "J1939 ETP";
    default:
        return "J1939";
    }
}

std::string transport_source_text(const TransportMessage& m)
{
    if (m.protocol == TransportProtocol::J1939)
        return hex2(m.source);
    return isotp_endpoint_text(m.source, m.source_byte, m.mixed);
}

std::string transport_target_text(const TransportMessage& m)
{
    if (m.protocol == TransportProtocol::J1939)
        return hex2(m.target);
    // Must come before the identifier is written: no_target has bit 31 set and would pass for an
    // extended identifier.
    if (m.target == no_target)
        return {};
    return isotp_endpoint_text(m.target, m.target_byte, m.mixed);
}

std::string transport_service_text(const TransportMessage& m, const Decoder* decoder)
{
    if (m.protocol == TransportProtocol::IsoTp) {
        // A fault row of a single frame holds that frame, not a message.
        switch (m.fault) {
        case TransportFault::None:
        case TransportFault::TimedOut:
        case TransportFault::WrongSequence:
        case TransportFault::Interrupted:
        case TransportFault::Overflow:
            // In these cases the data begins with the start of a message, so the service can be
            // named even when the rest did not arrive.
            return uds_service_text(m.data);
        default:
            return {};
        }
    }
    Frame frame;
    // The database's name is preferred to the built-in one; the filled frame is not needed further
    // here.
    if (const DecodedMessage* db = database_message(m, decoder, frame))
        return std::to_string(m.pgn) + " " + db->message->name;
    return pgn_text(m.pgn);
}

std::string transport_fault_text(const TransportMessage& m)
{
    if (m.fault == TransportFault::None)
        return {};
    return m.protocol == TransportProtocol::J1939 ? j1939_fault(m) : isotp_fault(m);
}

std::string transport_summary(const TransportMessage& m, const Decoder* decoder)
{
    // Empty when there is no fault, which lets the signal loop below use it to tell whether a
    // separator is due.
    std::string out = transport_fault_text(m);
    // A message cut short says what it says only when complete.
    if (m.fault != TransportFault::None)
        return out;
    if (m.protocol == TransportProtocol::IsoTp)
        return uds_summary(m.data);
    Frame frame;
    // A match also proves that decoder is not null, so it is used below without another test.
    if (database_message(m, decoder, frame)) {
        std::vector<DecodedSignal> signals;
        decoder->decode(frame, signals);
        for (const DecodedSignal& s : signals) {
            // A signal that lies beyond the payload has no value to show.
            if (!s.in_frame)
                continue;
            out += (out.empty() ? "" : ", ") + s.signal->name + " " + signal_value_text(s);
        }
        // When no signal could be read, the built-in J1939 summary is used instead.
        if (!out.empty())
            return out;
    }
    return j1939_summary(m.pgn, m.data);
}

} // namespace tvr
