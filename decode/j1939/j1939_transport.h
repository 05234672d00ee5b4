// J1939 transport protocol reassembly: TP in broadcast (BAM) and connection mode (RTS/CTS), the
// extended transport protocol, and the single-frame protocol messages that get a row of their own
// (request, acknowledgement, address claimed, DM1, DM2). Frame formats: layout.md beside this file.
#pragma once

#include "decode/j1939/j1939_id.h"
#include "decode/transport/transport_message.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tvr {

struct Frame;

namespace j1939_pgn_of {
inline constexpr std::uint32_t acknowledgement = 0xE800;
inline constexpr std::uint32_t request = 0xEA00;
inline constexpr std::uint32_t tp_dt = 0xEB00;
inline constexpr std::uint32_t tp_cm = 0xEC00;
inline constexpr std::uint32_t address_claimed = 0xEE00;
inline constexpr std::uint32_t etp_dt = 0xC700;
inline constexpr std::uint32_t etp_cm = 0xC800;
inline constexpr std::uint32_t dm1 = 0xFECA;
inline constexpr std::uint32_t dm2 = 0xFECB;
} // namespace j1939_pgn_of

class J1939Transport {
public:
    // `ticks_per_second`: the unit of Frame::time, for the protocol's timers.
    J1939Transport(TransportSink& sink, std::uint64_t ticks_per_second);

    // One frame in capture order; `sequence` comes back in the messages it belongs to. Frames other
    // than 29-bit classic data frames, and PGNs other than the ones above, are passed over.
    void feed(const Frame& frame, std::uint64_t sequence);
    // Reports the sessions whose timer ran out before `time`.
    void expire(std::uint64_t time)
    {
        if (time > next_deadline_)
            expire_all(time);
    }
    // The end of the frames: every session still open is reported as timed out.
    void finish();
    void clear();

    std::size_t open_sessions() const { return index_.size(); }

private:
    enum class Wait : std::uint8_t { Data, Cts, Eoma, Hold };
    struct Session {
        std::uint32_t key = 0;
        TransportMode mode = TransportMode::Broadcast;
        Wait wait = Wait::Data;
        bool discarding = false; // after a fault: takes the rest of the session's packets quietly
        std::uint8_t bus = 0;
        std::uint8_t priority = 0;
        std::uint8_t source = 0;
        std::uint8_t destination = 0;
        std::uint32_t pgn = 0;
        std::uint32_t size = 0;
        std::uint32_t packets = 0;
        std::uint32_t received = 0;   // packets in `data`, in order
        std::uint32_t window_end = 0; // connection mode: the last packet the newest CTS asked for
        std::uint32_t offset = 0;     // ETP: packets before the newest DPO
        std::uint32_t gap_expected = 0, gap_got = 0; // connection mode: a packet that was skipped
        std::uint64_t start_time = 0;
        std::uint64_t deadline = 0;
        TransportTimer timer = TransportTimer::T1;
        std::vector<std::uint8_t> data;
        std::vector<std::uint64_t> frames;
    };

    void control(const Frame& frame, const J1939Id& j, bool etp, std::uint64_t sequence);
    void data_packet(const Frame& frame, const J1939Id& j, bool etp, std::uint64_t sequence);
    void single(const Frame& frame, const J1939Id& j, std::uint64_t sequence);

    void expire_all(std::uint64_t time);
    Session* find(std::uint32_t key);
    Session& open(std::uint32_t key, const Frame& frame, std::uint64_t sequence);
    void close(Session& s);
    void arm(Session& s, std::uint64_t from, TransportTimer timer);
    void report(const Session& s, std::uint64_t time, TransportFault fault, std::uint8_t detail = 0,
                std::uint32_t expected = 0, std::uint32_t got = 0);
    // A row for one frame that belongs to no session (a stray packet, an abort of nothing, ...).
    void report_frame(const Frame& frame, const J1939Id& j, std::uint32_t pgn, TransportMode mode,
                      std::uint64_t sequence, TransportFault fault, std::uint8_t detail = 0,
                      std::uint32_t expected = 0, std::uint32_t got = 0);

    TransportSink& sink_;
    std::uint64_t t1_, t2_, t3_, t4_;
    std::vector<Session> slots_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<std::uint32_t, std::uint32_t> index_; // key -> slot
    std::uint64_t next_deadline_ = ~std::uint64_t{0};
};

} // namespace tvr
