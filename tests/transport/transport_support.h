// What the transport tests share: frames built by field, and a sink that keeps every message.
#pragma once

#include "core/frame.h"
#include "decode/j1939/j1939_id.h"
#include "decode/transport/transport_message.h"
#include "decode/transport/transport_text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tvr::test {

// Frame times in milliseconds.
inline constexpr std::uint64_t ticks_per_second = 1000;

// The copies in data and frames are what a test compares. The m beside them has its own data and
// frames emptied, so only its remaining fields are of use.
struct Kept {
    TransportMessage m;
    std::vector<std::uint8_t> data;
    std::vector<std::uint64_t> frames;
    std::string fault;
    std::string summary;
};

class Keep final : public TransportSink {
public:
    void message(const TransportMessage& m) override
    {
        // Both texts are worked out here from the message as it came in, while its bytes are still
        // there; k.m loses them just below.
        Kept k{m,
               {m.data.begin(), m.data.end()},
               {m.frames.begin(), m.frames.end()},
               transport_fault_text(m),
               transport_summary(m)};
        // What these referred to is only sure to be there during the call, so later reads have to
        // go to the copies.
        k.m.data = {};
        k.m.frames = {};
        all.push_back(std::move(k));
    }
    std::vector<Kept> all;
};

// The milliseconds go into the time unchanged because ticks_per_second is 1000. The list must fit
// f.data, since the copy checks no bound; bytes after it stay zero.
inline Frame can(std::uint32_t id, std::initializer_list<std::uint8_t> bytes, std::uint64_t ms,
                 bool extended = false, bool fd = false)
{
    Frame f{};
    f.id = id;
    f.flags = static_cast<std::uint16_t>((extended ? Extended : 0) | (fd ? FD : 0));
    f.length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    f.time = ms;
    return f;
}

// For payloads worked out at run time, such as those from counting.
inline Frame can(std::uint32_t id, const std::vector<std::uint8_t>& bytes, std::uint64_t ms,
                 bool extended = false, bool fd = false)
{
    Frame f{};
    f.id = id;
    f.flags = static_cast<std::uint16_t>((extended ? Extended : 0) | (fd ? FD : 0));
    f.length = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    f.time = ms;
    return f;
}

// The destination comes before the source here, and the identifier is sent as an extended one.
inline Frame j1939(std::uint32_t pgn, std::uint8_t destination, std::uint8_t source,
                   std::initializer_list<std::uint8_t> bytes, std::uint64_t ms, std::uint8_t priority = 7)
{
    return can(j1939_identifier(priority, pgn, destination, source), bytes, ms, true);
}

// Bytes 0, 1, 2, ... of a message of `n` bytes.
inline std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from = 0)
{
    std::vector<std::uint8_t> v(n);
    // The values wrap after 255: ten bytes from 250 are 250 to 255, then 0 to 3.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(from + i);
    return v;
}

} // namespace tvr::test
