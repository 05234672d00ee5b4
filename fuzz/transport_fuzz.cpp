// Arbitrary bytes as a stream of frames through the transport reassemblers: every message they
// report names frames that were fed, in order, holds no more than it announced, and reads as text.
//
// Input: one options byte (bit 0 J1939, bit 1 ISO-TP automatic pairs, bit 2 a configured pair in
// the next 6 bytes: request and response identifier, 2 bytes each, and their address bytes; bit 3
// the pair uses the address bytes, bit 4 as mixed addressing), then frames: a flags byte (bit 0 29-bit,
// bit 1 CAN FD, bits 2-3 the bus, bits 4-7 the time step in 50 ms), the identifier (4 bytes for
// 29 bits, 2 otherwise), the length, the data.
#include "decode/transport/transport_decoder.h"
#include "decode/transport/transport_text.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Check final : public tvr::TransportSink {
public:
    std::uint64_t fed = 0;
    std::size_t bytes_fed = 0;
    std::uint64_t last_frame = 0;

    void message(const tvr::TransportMessage& m) override
    {
        if (m.frames.empty() || m.frames.back() >= fed)
            std::abort();
        for (std::size_t i = 1; i < m.frames.size(); ++i)
            if (m.frames[i] <= m.frames[i - 1])
                std::abort();
        if (m.data.size() > bytes_fed)
            std::abort();
        if (m.fault == tvr::TransportFault::None && m.mode != tvr::TransportMode::Single &&
            m.data.size() != m.length)
            std::abort();
        if (m.fault != tvr::TransportFault::None && tvr::transport_fault_text(m).empty())
            std::abort();
        tvr::transport_protocol_text(m);
        tvr::transport_source_text(m);
        tvr::transport_target_text(m);
        tvr::transport_service_text(m);
        tvr::transport_summary(m);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::size_t at = 0;
    const std::uint8_t options = data[at++];
    tvr::TransportOptions o;
    o.j1939 = options & 1;
    o.isotp_options.automatic = options & 2;
    if (options & 4) {
        if (size < at + 6)
            return 0;
        tvr::IsoTpPair p;
        p.request.id = (data[at] << 8 | data[at + 1]) & 0x7FFu;
        p.response.id = (data[at + 2] << 8 | data[at + 3]) & 0x7FFu;
        if (options & 8) {
            p.request.byte = data[at + 4];
            p.response.byte = data[at + 5];
            p.mixed = options & 16;
        }
        at += 6;
        o.isotp_options.pairs.push_back(p);
    }
    Check check;
    tvr::TransportDecoder decoder(check, 1000, o);
    std::uint64_t time = 0;
    while (at < size) {
        const std::uint8_t flags = data[at++];
        const bool extended = flags & 1;
        const std::size_t id_bytes = extended ? 4 : 2;
        if (size < at + id_bytes + 1)
            break;
        tvr::Frame f{};
        for (std::size_t i = 0; i < id_bytes; ++i)
            f.id = f.id << 8 | data[at + i];
        at += id_bytes;
        f.id &= extended ? 0x1FFFFFFFu : 0x7FFu;
        f.flags = static_cast<std::uint16_t>((extended ? tvr::Extended : 0) | (flags & 2 ? tvr::FD : 0));
        f.bus = static_cast<std::uint8_t>(flags >> 2 & 3);
        std::size_t length = data[at++] % ((flags & 2) ? 65u : 9u);
        if (length > size - at)
            length = size - at;
        f.length = static_cast<std::uint8_t>(length);
        for (std::size_t i = 0; i < length; ++i)
            f.data[i] = data[at + i];
        at += length;
        time += static_cast<std::uint64_t>(flags >> 4) * 50;
        f.time = time;
        check.bytes_fed += length;
        decoder.feed(f, check.fed++);
    }
    decoder.finish();
    return 0;
}
