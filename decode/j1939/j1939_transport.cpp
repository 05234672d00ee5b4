#include "decode/j1939/j1939_transport.h"
#include "core/frame.h"

#include <algorithm>

namespace tvr {

namespace {

// Control bytes of TP.CM and ETP.CM.
constexpr std::uint8_t tp_rts = 16, tp_cts = 17, tp_eoma = 19, tp_bam = 32;
constexpr std::uint8_t etp_rts = 20, etp_cts = 21, etp_dpo = 22, etp_eoma = 23;
constexpr std::uint8_t abort_control = 255;

constexpr std::uint32_t tp_largest = 1785;
constexpr std::uint32_t etp_largest = 117'440'505; // 2^24 - 1 packets of 7 bytes

// Invalid frame kinds (TransportMessage::detail).
constexpr std::uint8_t invalid_length = 1, invalid_size = 2, invalid_control = 3;

// Sessions by bus, protocol and the two addresses: the originator first, then the responder (the
// global address for a broadcast).
constexpr std::uint32_t session_key(std::uint8_t bus, bool etp, std::uint8_t originator,
                                    std::uint8_t responder)
{
    return std::uint32_t{bus} << 17 | std::uint32_t{etp} << 16 | std::uint32_t{originator} << 8 | responder;
}

std::uint32_t le24(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

std::uint32_t carried_pgn(const Frame& f)
{
    return le24(f.data + 5) & 0x3FFFFu;
}

std::uint64_t ticks(std::uint64_t ms, std::uint64_t per_second)
{
    return ms * per_second / 1000;
}

} // namespace

J1939Transport::J1939Transport(TransportSink& sink, std::uint64_t ticks_per_second)
    : sink_(sink), t1_(ticks(750, ticks_per_second)), t2_(ticks(1250, ticks_per_second)),
      t3_(ticks(1250, ticks_per_second)), t4_(ticks(1050, ticks_per_second))
{
}

void J1939Transport::clear()
{
    slots_.clear();
    free_.clear();
    index_.clear();
    next_deadline_ = ~std::uint64_t{0};
}

J1939Transport::Session* J1939Transport::find(std::uint32_t key)
{
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &slots_[it->second];
}

J1939Transport::Session& J1939Transport::open(std::uint32_t key, const Frame& frame, std::uint64_t sequence)
{
    Session* s = find(key);
    if (!s) {
        std::uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        index_.emplace(key, slot);
        s = &slots_[slot];
    }
    // A slot keeps the room of its buffers for the next session.
    std::vector<std::uint8_t> data = std::move(s->data);
    std::vector<std::uint64_t> frames = std::move(s->frames);
    *s = Session{};
    s->data = std::move(data);
    s->data.clear();
    s->frames = std::move(frames);
    s->frames.clear();
    s->key = key;
    s->bus = frame.bus;
    s->start_time = frame.time;
    s->frames.push_back(sequence);
    return *s;
}

void J1939Transport::close(Session& s)
{
    auto it = index_.find(s.key);
    if (it == index_.end())
        return;
    free_.push_back(it->second);
    index_.erase(it);
}

void J1939Transport::arm(Session& s, std::uint64_t from, TransportTimer timer)
{
    std::uint64_t span = t1_;
    switch (timer) {
    case TransportTimer::T2:
        span = t2_;
        break;
    case TransportTimer::T3:
        span = t3_;
        break;
    case TransportTimer::T4:
        span = t4_;
        break;
    default:
        break;
    }
    s.timer = timer;
    s.deadline = from + span;
    next_deadline_ = std::min(next_deadline_, s.deadline);
}

void J1939Transport::report(const Session& s, std::uint64_t time, TransportFault fault, std::uint8_t detail,
                            std::uint32_t expected, std::uint32_t got)
{
    TransportMessage m;
    m.time = time;
    m.start_time = s.start_time;
    m.bus = s.bus;
    m.protocol = TransportProtocol::J1939;
    m.mode = s.mode;
    m.fault = fault;
    m.detail = detail;
    m.source = s.source;
    m.target = s.destination;
    m.pgn = s.pgn;
    m.priority = s.priority;
    m.length = s.size;
    m.expected = expected;
    m.got = got;
    m.data = {s.data.data(), std::min<std::size_t>(s.data.size(), s.size)};
    m.frames = s.frames;
    sink_.message(m);
}

void J1939Transport::report_frame(const Frame& frame, const J1939Id& j, std::uint32_t pgn, TransportMode mode,
                                  std::uint64_t sequence, TransportFault fault, std::uint8_t detail,
                                  std::uint32_t expected, std::uint32_t got)
{
    TransportMessage m;
    m.time = frame.time;
    m.start_time = frame.time;
    m.bus = frame.bus;
    m.protocol = TransportProtocol::J1939;
    m.mode = mode;
    m.fault = fault;
    m.detail = detail;
    m.source = j.source;
    m.target = j.destination;
    m.pgn = pgn;
    m.priority = j.priority;
    m.length = frame.length;
    m.expected = expected;
    m.got = got;
    m.data = {frame.data, frame.length};
    m.frames = {&sequence, 1};
    sink_.message(m);
}

void J1939Transport::expire_all(std::uint64_t time)
{
    next_deadline_ = ~std::uint64_t{0};
    // Sessions that ran out, in the order of their deadlines.
    std::vector<std::uint32_t> out;
    for (const auto& [key, slot] : index_) {
        const Session& s = slots_[slot];
        if (s.deadline < time)
            out.push_back(slot);
        else
            next_deadline_ = std::min(next_deadline_, s.deadline);
    }
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
        return slots_[a].deadline != slots_[b].deadline ? slots_[a].deadline < slots_[b].deadline
                                                        : slots_[a].key < slots_[b].key;
    });
    for (std::uint32_t slot : out) {
        Session& s = slots_[slot];
        if (!s.discarding)
            report(s, s.deadline, TransportFault::TimedOut, static_cast<std::uint8_t>(s.timer),
                   s.gap_expected ? s.gap_expected : s.received + 1, s.gap_got);
        close(s);
    }
}

void J1939Transport::finish()
{
    expire(~std::uint64_t{0});
}

void J1939Transport::feed(const Frame& frame, std::uint64_t sequence)
{
    if ((frame.flags & (Extended | FD | RTR | LIN)) != Extended)
        return;
    expire(frame.time);
    const J1939Id j = split_j1939(frame.id);
    switch (j.pgn) {
    case j1939_pgn_of::tp_cm:
        return control(frame, j, false, sequence);
    case j1939_pgn_of::etp_cm:
        return control(frame, j, true, sequence);
    case j1939_pgn_of::tp_dt:
        return data_packet(frame, j, false, sequence);
    case j1939_pgn_of::etp_dt:
        return data_packet(frame, j, true, sequence);
    case j1939_pgn_of::request:
    case j1939_pgn_of::acknowledgement:
    case j1939_pgn_of::address_claimed:
    case j1939_pgn_of::dm1:
    case j1939_pgn_of::dm2:
        return single(frame, j, sequence);
    default:
        return;
    }
}

void J1939Transport::single(const Frame& frame, const J1939Id& j, std::uint64_t sequence)
{
    report_frame(frame, j, j.pgn, TransportMode::Single, sequence, TransportFault::None);
}

void J1939Transport::control(const Frame& frame, const J1939Id& j, bool etp, std::uint64_t sequence)
{
    const TransportMode mode = etp ? TransportMode::Extended : TransportMode::Connection;
    if (frame.length < 8)
        return report_frame(frame, j, j.pgn, mode, sequence, TransportFault::Invalid, invalid_length, 8,
                            frame.length);
    const std::uint8_t* d = frame.data;
    const std::uint32_t pgn = carried_pgn(frame);
    const std::uint8_t c = d[0];

    if ((!etp && (c == tp_rts || c == tp_bam)) || (etp && c == etp_rts)) {
        const bool bam = !etp && c == tp_bam;
        const std::uint32_t size =
            etp ? le24(d + 1) | std::uint32_t{d[4]} << 24 : d[1] | std::uint32_t{d[2]} << 8;
        const std::uint32_t packets = (size + 6) / 7;
        const bool fits =
            etp ? size > 0 && size <= etp_largest : size > 0 && size <= tp_largest && d[3] == packets;
        // A broadcast goes to the global address; a connection to one node.
        const bool addressed = bam ? j.destination == j1939_global : j.destination != j1939_global;
        const TransportMode m = bam ? TransportMode::Broadcast : mode;
        if (!fits || !addressed)
            return report_frame(frame, j, pgn, m, sequence, TransportFault::Invalid, invalid_size, packets,
                                etp ? 0 : d[3]);
        const std::uint32_t key = session_key(frame.bus, etp, j.source, j.destination);
        if (Session* old = find(key); old && !old->discarding)
            report(*old, frame.time, TransportFault::Interrupted, 0, old->packets, old->received);
        Session& s = open(key, frame, sequence);
        s.mode = m;
        s.priority = j.priority;
        s.source = j.source;
        s.destination = j.destination;
        s.pgn = pgn;
        s.size = size;
        s.packets = packets;
        s.data.reserve(std::min(size, tp_largest));
        s.wait = bam ? Wait::Data : Wait::Cts;
        arm(s, frame.time, bam ? TransportTimer::T1 : TransportTimer::T3);
        return;
    }

    if ((!etp && c == tp_cts) || (etp && c == etp_cts)) {
        // From the responder: the originator is the frame's destination.
        Session* s = find(session_key(frame.bus, etp, j.destination, j.source));
        if (!s || s->wait == Wait::Eoma) {
            if (!s || !s->discarding)
                report_frame(frame, j, pgn, mode, sequence, TransportFault::UnexpectedControl, c);
            return;
        }
        if (s->discarding)
            return arm(*s, frame.time, TransportTimer::T2);
        s->frames.push_back(sequence);
        const std::uint32_t count = d[1];
        const std::uint32_t next = etp ? le24(d + 2) : d[2];
        if (count == 0) {
            s->wait = Wait::Hold;
            return arm(*s, frame.time, TransportTimer::T4);
        }
        if (next == 0 || next > s->packets || next > s->received + 1) {
            report(*s, frame.time, TransportFault::Invalid, invalid_control, s->received + 1, next);
            s->discarding = true;
            return arm(*s, frame.time, TransportTimer::T2);
        }
        // A CTS may ask for packets again: what follows replaces them.
        s->received = next - 1;
        s->data.resize(std::size_t{s->received} * 7);
        s->gap_expected = s->gap_got = 0;
        s->window_end = std::min(s->packets, next - 1 + count);
        s->wait = Wait::Data;
        return arm(*s, frame.time, TransportTimer::T2);
    }

    if (etp && c == etp_dpo) {
        Session* s = find(session_key(frame.bus, true, j.source, j.destination));
        if (!s)
            return report_frame(frame, j, pgn, mode, sequence, TransportFault::UnexpectedControl, c);
        if (s->discarding)
            return arm(*s, frame.time, TransportTimer::T1);
        s->frames.push_back(sequence);
        const std::uint32_t offset = le24(d + 2);
        if (offset != s->received) {
            report(*s, frame.time, TransportFault::WrongSequence, 0, s->received, offset);
            s->discarding = true;
            return arm(*s, frame.time, TransportTimer::T1);
        }
        s->offset = offset;
        return arm(*s, frame.time, TransportTimer::T1);
    }

    if ((!etp && c == tp_eoma) || (etp && c == etp_eoma)) {
        Session* s = find(session_key(frame.bus, etp, j.destination, j.source));
        if (!s || s->discarding) {
            if (!s)
                report_frame(frame, j, pgn, mode, sequence, TransportFault::UnexpectedControl, c);
            else
                close(*s);
            return;
        }
        s->frames.push_back(sequence);
        if (s->received == s->packets)
            report(*s, frame.time, TransportFault::None);
        else
            report(*s, frame.time, TransportFault::UnexpectedControl, c, s->packets, s->received);
        return close(*s);
    }

    if (c == abort_control) {
        // Either side may abort.
        Session* s = find(session_key(frame.bus, etp, j.source, j.destination));
        if (!s)
            s = find(session_key(frame.bus, etp, j.destination, j.source));
        if (!s || s->discarding) {
            if (s)
                close(*s);
            return report_frame(frame, j, pgn, mode, sequence, TransportFault::Aborted, d[1]);
        }
        s->frames.push_back(sequence);
        report(*s, frame.time, TransportFault::Aborted, d[1], s->packets, s->received);
        return close(*s);
    }

    report_frame(frame, j, pgn, mode, sequence, TransportFault::Invalid, invalid_control, 0, c);
}

void J1939Transport::data_packet(const Frame& frame, const J1939Id& j, bool etp, std::uint64_t sequence)
{
    const std::uint32_t key = session_key(frame.bus, etp, j.source, j.destination);
    Session* s = find(key);
    const TransportMode mode = etp                             ? TransportMode::Extended
                               : j.destination == j1939_global ? TransportMode::Broadcast
                                                               : TransportMode::Connection;
    if (!s) {
        // One row for a run of stray packets: the rest go quietly until the timer runs out.
        report_frame(frame, j, j.pgn, mode, sequence, TransportFault::UnexpectedData, 0, 0,
                     frame.length ? frame.data[0] : 0);
        Session& stray = open(key, frame, sequence);
        stray.mode = mode;
        stray.discarding = true;
        return arm(stray, frame.time, TransportTimer::T1);
    }
    if (s->discarding)
        return arm(*s, frame.time, TransportTimer::T1);
    if (frame.length < 2 || s->wait == Wait::Cts || s->wait == Wait::Hold || s->wait == Wait::Eoma) {
        report_frame(frame, j, s->pgn, mode, sequence,
                     frame.length < 2 ? TransportFault::Invalid : TransportFault::UnexpectedData,
                     frame.length < 2 ? invalid_length : 0, s->received + 1,
                     frame.length ? frame.data[0] : 0);
        return;
    }
    const std::uint32_t number = (etp ? s->offset : 0) + frame.data[0];
    if (number == s->received + 1 && frame.data[0] != 0) {
        const std::size_t have = std::size_t{s->received} * 7;
        const std::size_t take = std::min<std::size_t>({7, frame.length - 1u, s->size - have});
        s->data.insert(s->data.end(), frame.data + 1, frame.data + 1 + take);
        s->data.resize(have + std::min<std::size_t>(7, s->size - have), 0xFF);
        s->received = number;
        s->frames.push_back(sequence);
        if (number == s->packets) {
            if (s->mode == TransportMode::Broadcast) {
                report(*s, frame.time, TransportFault::None);
                return close(*s);
            }
            s->wait = Wait::Eoma;
            return arm(*s, frame.time, TransportTimer::T3);
        }
        if (s->mode != TransportMode::Broadcast && number == s->window_end) {
            s->wait = Wait::Cts;
            return arm(*s, frame.time, TransportTimer::T3);
        }
        return arm(*s, frame.time, TransportTimer::T1);
    }
    if (number <= s->received && frame.data[0] != 0) {
        report_frame(frame, j, s->pgn, s->mode, sequence, TransportFault::RepeatedPacket, 0, s->received + 1,
                     number);
        return arm(*s, frame.time, TransportTimer::T1);
    }
    if (s->mode != TransportMode::Broadcast) {
        // The responder may ask for the missing packet again with a CTS: not a fault yet.
        s->frames.push_back(sequence);
        if (!s->gap_expected) {
            s->gap_expected = s->received + 1;
            s->gap_got = number;
        }
        if (number >= s->window_end)
            s->wait = Wait::Cts;
        return arm(*s, frame.time, number >= s->window_end ? TransportTimer::T3 : TransportTimer::T1);
    }
    s->frames.push_back(sequence);
    report(*s, frame.time, TransportFault::WrongSequence, 0, s->received + 1, number);
    s->discarding = true;
    arm(*s, frame.time, TransportTimer::T1);
}

} // namespace tvr
