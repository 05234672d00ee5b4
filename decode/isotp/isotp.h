// ISO-TP (ISO 15765-2) reassembly: single, first, consecutive and flow control frames, classic and
// CAN FD, normal, normal fixed, extended and mixed addressing, on configured identifier pairs and on
// pairs found from traffic. Frame formats: layout.md beside this file.
#pragma once

#include "core/frame.h"
#include "decode/isotp/isotp_pairs.h"
#include "decode/transport/transport_message.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tvr {

class IsoTpReassembler {
public:
    // `ticks_per_second`: the unit of Frame::time, for the protocol's timers.
    IsoTpReassembler(TransportSink& sink, std::uint64_t ticks_per_second, IsoTpOptions options = {});

    // One frame in capture order; `sequence` comes back in the messages it belongs to. Returns false
    // for a frame on an identifier that is not (yet) ISO-TP.
    bool feed(const Frame& frame, std::uint64_t sequence);
    // Reports the messages whose timer ran out before `time`.
    void expire(std::uint64_t time)
    {
        if (time > next_deadline_)
            expire_all(time);
    }
    // The end of the frames: every message still open is reported as timed out.
    void finish();
    // Forgets every message in progress and every pair found from traffic.
    void clear();

    // True when frames of this identifier are read as ISO-TP (configured, well known or found).
    bool known(std::uint8_t bus, std::uint32_t definition_id) const;

private:
    enum class State : std::uint8_t { Idle, WaitFc, WaitCf, Discard };
    // One direction: the frames sent on an identifier (and address byte).
    struct Channel {
        std::uint8_t bus = 0;
        std::uint32_t id = 0;   // definition id
        std::int16_t byte = -1; // extended target address or mixed address extension
        bool mixed = false;
        std::int32_t partner = -1; // the channel that sends this one's flow control
        State state = State::Idle;
        bool fd = false;
        std::uint8_t next_sn = 0;
        std::uint8_t block_size = 0;
        std::uint32_t in_block = 0;
        std::uint32_t length = 0;
        std::uint64_t start_time = 0;
        std::uint64_t deadline = 0;
        TransportTimer timer = TransportTimer::N_Bs;
        std::vector<std::uint8_t> data;
        std::vector<std::uint64_t> frames;
    };
    // A first frame on an identifier nothing names yet, and then the flow control that answered it:
    // the pair is taken when consecutive frame 1 follows. With no flow control, consecutive frames
    // 1 and 2 make the identifier one that sends alone (`flow` then holds consecutive frame 1).
    struct Candidate {
        Frame first{};
        std::uint64_t first_sequence = 0;
        Frame flow{};
        std::uint64_t flow_sequence = 0;
    };
    // What the search looks at, apart from the frames: bus and identifier, time, answered.
    struct Seen {
        std::uint64_t key = 0;
        std::uint64_t time = 0;
        bool answered = false;
        std::uint8_t consecutive = 0; // consecutive frames seen with no flow control
    };

    std::int32_t channel_of(const Frame& frame);
    std::int32_t add_channel(std::uint8_t bus, IsoTpEndpoint at, bool mixed);
    void add_pair(std::uint8_t bus, const IsoTpPair& pair);
    std::int32_t fixed_channel(const Frame& frame);
    bool learn(const Frame& frame, std::uint64_t sequence);
    bool answer_candidate(const Frame& frame, std::uint64_t sequence);
    void forget(std::size_t candidate);

    void on_frame(Channel& c, const Frame& frame, std::uint64_t sequence);
    void single(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence);
    void first(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence);
    void consecutive(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence);
    void flow_control(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence);

    void expire_all(std::uint64_t time);
    void arm(Channel& c, std::uint64_t from, TransportTimer timer);
    void report(const Channel& c, std::uint64_t time, TransportFault fault, std::uint8_t detail = 0,
                std::uint32_t expected = 0, std::uint32_t got = 0);
    void report_frame(const Channel& c, const Frame& frame, std::uint64_t sequence, TransportMode mode,
                      TransportFault fault, std::uint8_t detail, std::span<const std::uint8_t> data,
                      std::uint32_t expected = 0, std::uint32_t got = 0);

    TransportSink& sink_;
    std::uint64_t n_bs_, n_cr_;
    IsoTpOptions options_;
    std::vector<Channel> channels_;
    // Key: bus, address byte + 1 (0 for none) and definition id. An identifier whose frames carry an
    // address byte maps to `addressed` without the byte.
    std::unordered_map<std::uint64_t, std::int32_t> index_;
    std::vector<Candidate> candidates_;
    std::vector<Seen> seen_; // one per candidate, in the same order
    std::uint64_t oldest_candidate_ = 0;
    std::uint64_t seen_mask_ = 0; // key_bit() of every candidate
    // Standard identifiers looked up and found not to be ISO-TP, per bus: most frames are these.
    std::array<std::bitset<2048>, 4> plain_{};
    bool extended_pairs_ = false; // a configured pair has a 29-bit identifier
    std::uint64_t next_deadline_ = ~std::uint64_t{0};
};

} // namespace tvr
