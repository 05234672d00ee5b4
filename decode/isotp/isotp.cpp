/*
 * Rebuilds ISO-TP messages from CAN frames and passes each result, whole or faulty, to the sink.
 * feed first lets overdue messages time out, then looks up the frame's channel by bus, identifier
 * and optional address byte, and on_frame picks the handler for the frame's control type. A
 * channel holds the message its identifier is sending, and flow controls on its partner steer it.
 * Channels come from configured pairs, from identifiers with a fixed meaning, or from learn, which
 * watches unknown 11-bit identifiers and replays the stored frames once they form a conversation.
 * Frames need to come in time order, because each one's time is what deadlines are checked
 * against.
 */
#include "decode/isotp/isotp.h"

#include <algorithm>

namespace tvr {

namespace {

// Lookup results below zero are marks; from 0 up they are indexes into channels_.
constexpr std::int32_t not_isotp = -1;
// Stored for an identifier whose first data byte picks the channel, so that a second lookup with
// that byte follows.
constexpr std::int32_t addressed = -2;

constexpr std::size_t most_candidates = 8;

// Invalid frame kinds (TransportMessage::detail).
constexpr std::uint8_t invalid_pci = 1, invalid_single_length = 2, invalid_first_length = 3,
                       invalid_flow_status = 4, invalid_short = 5;

// A byte of -1 means no address byte. Adding 1 maps it to 0 and real bytes to 1..256, clear of the
// bus bits: bus 1, byte 0x10, id 0x7E0 gives 0x00010011000007E0.
constexpr std::uint64_t key_of(std::uint8_t bus, std::int16_t byte, std::uint32_t id)
{
    return std::uint64_t{bus} << 48 | std::uint64_t(byte + 1) << 32 | id;
}

// Multiplying first keeps slow clocks from rounding to zero: 1000 ms at 100 ticks per second is
// 100.
std::uint64_t ticks(std::uint64_t ms, std::uint64_t per_second)
{
    return ms * per_second / 1000;
}

// The PDU format byte of a 29-bit identifier.
constexpr std::uint32_t pdu_format(std::uint32_t definition)
{
    return definition >> 16 & 0xFFu;
}

constexpr bool is_extended(std::uint32_t definition)
{
    return (definition & 0x80000000u) != 0;
}

// Normal fixed (0xDA physical, 0xDB functional) and mixed (0xCE, 0xCD) 29-bit addressing.
constexpr bool fixed_format(std::uint32_t pf)
{
    return pf == 0xDA || pf == 0xDB || pf == 0xCE || pf == 0xCD;
}

// The answer to 0x18DA TA SA comes on 0x18DA SA TA.
constexpr std::uint32_t swapped(std::uint32_t definition)
{
    // 0x98DA10F1 becomes 0x98DAF110; the upper half stays as it is.
    return (definition & 0xFFFF0000u) | (definition & 0xFFu) << 8 | (definition >> 8 & 0xFFu);
}

// One bit of a 64-bit summary of the candidates' identifiers: most frames are on none of them.
constexpr std::uint64_t key_bit(std::uint64_t key)
{
    // Different keys can share a bit, so a set bit only makes a search worthwhile, while a clear
    // one proves the key absent. Key 0x123 folds to 0x127, whose low six bits name bit 39.
    return std::uint64_t{1} << ((key ^ key >> 6 ^ key >> 32) & 63);
}

// A frame that could be a first frame of normal addressing: it fills a classic frame (or is an FD
// frame of 8 bytes or more) and announces more than a single frame holds.
bool looks_first(const Frame& f)
{
    if ((f.data[0] >> 4) != 1 || f.length < 8 || (!(f.flags & FD) && f.length != 8))
        return false;
    // The bytes 10 14 announce 20 and pass; 10 07 would fit a single frame and fails. A 12-bit
    // length of 0 says that a 32-bit length follows.
    const std::uint32_t length = (f.data[0] & 0xFu) << 8 | f.data[1];
    return length >= 8 || (length == 0 && f.length >= 6);
}

// A flow control of normal addressing that says continue, wait or overflow, with a valid gap.
bool looks_flow(const Frame& f)
{
    if (f.length < 3 || f.data[0] < 0x30 || f.data[0] > 0x32)
        return false;
    const std::uint8_t st = f.data[2];
    return st <= 0x7F || (st >= 0xF1 && st <= 0xF9);
}

} // namespace

IsoTpReassembler::IsoTpReassembler(TransportSink& sink, std::uint64_t ticks_per_second, IsoTpOptions options)
    : sink_(sink), n_bs_(ticks(1000, ticks_per_second)), n_cr_(ticks(1000, ticks_per_second)),
      options_(std::move(options))
{
    // Noted once so that channel_of can turn away 29-bit identifiers without a lookup. It reads
    // options_, since the parameter has been moved from.
    for (const IsoTpPair& p : options_.pairs)
        extended_pairs_ = extended_pairs_ || is_extended(p.request.id) || is_extended(p.response.id);
}

// Messages in progress vanish without a report, while options and timeouts stay. The largest time
// as next deadline means that nothing is due.
void IsoTpReassembler::clear()
{
    channels_.clear();
    index_.clear();
    candidates_.clear();
    seen_.clear();
    seen_mask_ = 0;
    plain_ = {};
    next_deadline_ = ~std::uint64_t{0};
}

// An identifier split by address bytes counts as known through its `addressed` entry; one marked
// as not ISO-TP does not.
bool IsoTpReassembler::known(std::uint8_t bus, std::uint32_t definition_id) const
{
    auto it = index_.find(key_of(bus, -1, definition_id));
    return it != index_.end() && it->second != not_isotp;
}

// Returns an index, which stays valid as channels_ grows. An endpoint that already has a channel
// gets that one back, with its state and `mixed` unchanged.
std::int32_t IsoTpReassembler::add_channel(std::uint8_t bus, IsoTpEndpoint at, bool mixed)
{
    const std::uint64_t key = key_of(bus, at.byte, at.id);
    if (auto it = index_.find(key); it != index_.end() && it->second >= 0)
        return it->second;
    const auto n = static_cast<std::int32_t>(channels_.size());
    Channel& c = channels_.emplace_back();
    c.bus = bus;
    c.id = at.id;
    c.byte = at.byte;
    c.mixed = mixed;
    index_[key] = n;
    // The identifier may have been turned away earlier. Its bit has to go, or channel_of would
    // keep rejecting the new channel.
    if (!is_extended(at.id) && bus < plain_.size())
        plain_[bus].reset(at.id & 0x7FFu);
    // The entry without a byte sends channel_of on to the lookup with the first data byte.
    if (at.byte >= 0)
        index_[key_of(bus, -1, at.id)] = addressed;
    return n;
}

// Each side names the other, so a flow control on one finds the message on the other. A channel
// that already had a partner is pointed at the new one.
void IsoTpReassembler::add_pair(std::uint8_t bus, const IsoTpPair& pair)
{
    const std::int32_t a = add_channel(bus, pair.request, pair.mixed);
    const std::int32_t b = add_channel(bus, pair.response, pair.mixed);
    channels_[static_cast<std::size_t>(a)].partner = b;
    channels_[static_cast<std::size_t>(b)].partner = a;
}

// Identifiers that name their addressing themselves: normal fixed and mixed 29-bit, and ISO 15765-4's.
std::int32_t IsoTpReassembler::fixed_channel(const Frame& frame)
{
    const std::uint32_t id = definition_id(frame);
    if (is_extended(id)) {
        const std::uint32_t pf = pdu_format(id);
        if (!fixed_format(pf))
            return not_isotp;
        const bool mixed = pf == 0xCE || pf == 0xCD;
        // In mixed addressing an address byte precedes the protocol bytes, so it becomes part of
        // the channel's key. The answer carries the same byte.
        const std::int16_t byte = mixed ? (frame.length ? frame.data[0] : -1) : std::int16_t{-1};
        if (mixed && byte < 0)
            return not_isotp;
        if (pf == 0xDB || pf == 0xCD) // functional: requests only, nothing answers with flow control
            return add_channel(frame.bus, {id, byte}, mixed);
        add_pair(frame.bus, {{id, byte}, {swapped(id), byte}, mixed});
        return index_[key_of(frame.bus, byte, id)];
    }
    // A channel of its own without a partner, so its messages wait for no flow control.
    if (id == 0x7DF)
        return add_channel(frame.bus, {id, -1}, false);
    if (id >= 0x7E0 && id <= 0x7EF) {
        // Clearing bit 3 gives the request whichever side shows up first: 0x7E1 and 0x7E9 both
        // lead to the pair 0x7E1, 0x7E9.
        const std::uint32_t request = id & ~8u;
        add_pair(frame.bus, {{request, -1}, {request + 8, -1}, false});
        // The frame may be either side of the pair, so the index tells which channel is its own.
        return index_[key_of(frame.bus, -1, id)];
    }
    return not_isotp;
}

std::int32_t IsoTpReassembler::channel_of(const Frame& frame)
{
    const std::uint32_t id = definition_id(frame);
    if (is_extended(id)) {
        // A 29-bit identifier can only match a configured pair or a fixed format, so when neither
        // is possible it is refused without being stored.
        if (!extended_pairs_ && !(options_.automatic && fixed_format(pdu_format(id))))
            return not_isotp;
    } else if (frame.bus < plain_.size() && plain_[frame.bus].test(id & 0x7FFu)) {
        return not_isotp;
    }
    const std::uint64_t key = key_of(frame.bus, -1, id);
    auto it = index_.find(key);
    if (it == index_.end()) {
        std::int32_t found = not_isotp;
        // Pairs name no bus, so their channels are made when the identifier first appears on one.
        // The loop goes on after a match because several pairs may share an identifier and differ
        // in the address byte.
        for (const IsoTpPair& p : options_.pairs)
            if (p.request.id == id || p.response.id == id)
                add_pair(frame.bus, p);
        // A configured pair comes before the automatic rules, which are asked only if no pair
        // named the identifier.
        if (auto again = index_.find(key); again != index_.end())
            found = again->second;
        else if (options_.automatic)
            found = fixed_channel(frame);
        // Remembering the refusal spares the search next time. add_channel lifts the mark if the
        // identifier gets a channel later.
        if (found == not_isotp) {
            if (!is_extended(id) && frame.bus < plain_.size())
                plain_[frame.bus].set(id & 0x7FFu);
            else
                index_.emplace(key, not_isotp);
            return not_isotp;
        }
        if (found != addressed)
            return found;
    } else if (it->second != addressed) {
        return it->second;
    }
    if (frame.length == 0)
        return not_isotp;
    // A byte without a channel leaves no mark, as the identifier's other bytes may have one.
    auto at = index_.find(key_of(frame.bus, frame.data[0], id));
    return at != index_.end() ? at->second : not_isotp;
}

// Finds conversations on 11-bit identifiers that no rule names. A first frame becomes a candidate.
// A flow control on another identifier followed by consecutive frame 1, or consecutive frames 1
// and 2 with no flow control, turns it into channels, and the stored frames then go through
// on_frame. The result is true only in that last step.
bool IsoTpReassembler::learn(const Frame& frame, std::uint64_t sequence)
{
    // Most frames are neither first frames nor flow controls, nor on an identifier that waits.
    const unsigned pci = frame.data[0] >> 4;
    if (seen_.empty() && pci != 1 && pci != 3)
        return false;
    const std::uint32_t id = definition_id(frame);
    // Laid out differently from key_of: the bus starts at bit 32, where answer_candidate reads it
    // back.
    const std::uint64_t key = std::uint64_t{frame.bus} << 32 | id;
    // Drop what is too old to be answered.
    if (!seen_.empty() && frame.time > oldest_candidate_ + n_bs_ + n_cr_) {
        oldest_candidate_ = ~std::uint64_t{0};
        // Runs from the back because forget moves the last candidate into the gap, and that one
        // has been checked already.
        for (std::size_t i = seen_.size(); i-- > 0;) {
            if (frame.time > seen_[i].time + n_bs_ + n_cr_)
                forget(i);
            else
                oldest_candidate_ = std::min(oldest_candidate_, seen_[i].time);
        }
    }
    for (std::size_t i = 0; (seen_mask_ & key_bit(key)) && i < seen_.size(); ++i) {
        if (seen_[i].key != key)
            continue;
        if (!seen_[i].answered) {
            // No flow control seen (a logger that leaves out what its own tester sends): first frame
            // and consecutive frames 1 and 2 on the identifier make it one that sends alone.
            const unsigned next = 0x21u + seen_[i].consecutive;
            // 0x21 is due first, then 0x22. Any other frame leaves a candidate without consecutive
            // frames waiting, but ends one that has frame 1. Either way the frame still goes
            // through the checks below.
            if (frame.length < 2 || frame.data[0] != next) {
                if (seen_[i].consecutive > 0)
                    forget(i);
                break;
            }
            if (seen_[i].consecutive == 0) {
                seen_[i].consecutive = 1;
                // Here the flow slot holds consecutive frame 1; the count above 0 keeps
                // answer_candidate from overwriting it.
                candidates_[i].flow = frame;
                candidates_[i].flow_sequence = sequence;
                return false;
            }
            // A copy, because forget reuses or removes the slot.
            const Candidate c = candidates_[i];
            forget(i);
            // Without a partner the channel does not wait for a flow control, so the stored frames
            // replay as a plain sequence.
            Channel& alone = channels_[static_cast<std::size_t>(add_channel(frame.bus, {id, -1}, false))];
            on_frame(alone, c.first, c.first_sequence);
            on_frame(alone, c.flow, c.flow_sequence);
            on_frame(alone, frame, sequence);
            return true;
        }
        // An answered candidate gets one chance: unless this frame is consecutive frame 1 it is
        // dropped, and the frame is examined afresh below.
        const Candidate c = candidates_[i];
        forget(i);
        if (frame.length < 2 || frame.data[0] != 0x21)
            break;
        // First frame, flow control, consecutive frame 1: a conversation. Read it from its start.
        add_pair(frame.bus, {{id, -1}, {definition_id(c.flow), -1}, false});
        // The replay order matters: the first frame opens the message, the flow control on the
        // partner moves it to WaitCf, and the current frame then continues it.
        on_frame(channels_[static_cast<std::size_t>(index_[key_of(frame.bus, -1, id)])], c.first,
                 c.first_sequence);
        on_frame(channels_[static_cast<std::size_t>(index_[key_of(frame.bus, -1, definition_id(c.flow))])],
                 c.flow, c.flow_sequence);
        on_frame(channels_[static_cast<std::size_t>(index_[key_of(frame.bus, -1, id)])], frame, sequence);
        return true;
    }
    if (looks_first(frame)) {
        for (std::size_t i = 0; (seen_mask_ & key_bit(key)) && i < seen_.size(); ++i)
            if (seen_[i].key == key) {
                // A repeated first frame replaces the waiting one, so an identifier has at most
                // one candidate per bus.
                forget(i);
                break;
            }
        if (seen_.size() >= most_candidates) {
            // The oldest goes.
            std::size_t oldest = 0;
            for (std::size_t i = 1; i < seen_.size(); ++i)
                if (seen_[i].time < seen_[oldest].time)
                    oldest = i;
            forget(oldest);
        }
        if (seen_.empty() || frame.time < oldest_candidate_)
            oldest_candidate_ = frame.time;
        // seen_ and candidates_ run in parallel by index. Searches read the small records here and
        // touch the stored frames only on a match.
        seen_.push_back({key, frame.time, false});
        seen_mask_ |= key_bit(key);
        Candidate& c = candidates_.emplace_back();
        c.first = frame;
        c.first_sequence = sequence;
        return false;
    }
    if (looks_flow(frame))
        answer_candidate(frame, sequence);
    return false;
}

// The candidates are in no order: the last takes the place of the one that goes.
void IsoTpReassembler::forget(std::size_t candidate)
{
    if (candidate + 1 != seen_.size()) {
        seen_[candidate] = seen_.back();
        candidates_[candidate] = candidates_.back();
    }
    seen_.pop_back();
    candidates_.pop_back();
    // Candidates can share a bit, so the mask is rebuilt from those left instead of clearing one
    // bit.
    seen_mask_ = 0;
    for (const Seen& w : seen_)
        seen_mask_ |= key_bit(w.key);
}

// A flow control answers the newest first frame still waiting on another identifier of the bus.
bool IsoTpReassembler::answer_candidate(const Frame& frame, std::uint64_t sequence)
{
    const std::uint64_t key = std::uint64_t{frame.bus} << 32 | definition_id(frame);
    std::size_t newest = seen_.size();
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        const Seen& w = seen_[i];
        if (w.key >> 32 != frame.bus || w.key == key || w.answered || w.consecutive > 0 ||
            frame.time > w.time + n_bs_)
            continue;
        if (newest == seen_.size() || w.time >= seen_[newest].time)
            newest = i;
    }
    // Nothing has been stored, so flow_control can still report the frame as unexpected.
    if (newest == seen_.size())
        return false;
    seen_[newest].answered = true;
    candidates_[newest].flow = frame;
    candidates_[newest].flow_sequence = sequence;
    return true;
}

bool IsoTpReassembler::feed(const Frame& frame, std::uint64_t sequence)
{
    if ((frame.flags & (RTR | LIN)) != 0 || frame.length == 0)
        return false;
    // Has to come before the frame is handled, so that a late consecutive frame meets a channel
    // already timed out instead of extending the old message. Frames on unrelated identifiers move
    // the clock too.
    expire(frame.time);
    const std::int32_t c = channel_of(frame);
    if (c >= 0) {
        on_frame(channels_[static_cast<std::size_t>(c)], frame, sequence);
        return true;
    }
    // Also false for a first frame or flow control that learn has merely stored.
    return options_.automatic && !(frame.flags & Extended) && learn(frame, sequence);
}

void IsoTpReassembler::arm(Channel& c, std::uint64_t from, TransportTimer timer)
{
    c.timer = timer;
    c.deadline = from + (timer == TransportTimer::N_Bs ? n_bs_ : n_cr_);
    // Only lowered here, so it can be earlier than every open deadline once a message has ended;
    // expire_all works it out anew.
    next_deadline_ = std::min(next_deadline_, c.deadline);
}

void IsoTpReassembler::expire_all(std::uint64_t time)
{
    next_deadline_ = ~std::uint64_t{0};
    // Collected first and then sorted, so that the sink gets timeouts in the order of their
    // deadlines, and ties in channel order.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& c = channels_[i];
        if (c.state == State::Idle)
            continue;
        // A frame exactly at the deadline is still in time.
        if (c.deadline < time)
            out.push_back(i);
        else
            next_deadline_ = std::min(next_deadline_, c.deadline);
    }
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
        return channels_[a].deadline < channels_[b].deadline;
    });
    for (std::size_t i : out) {
        Channel& c = channels_[i];
        // A discarding channel has already reported its fault, so it falls idle silently. The
        // others are reported at their deadline, not at the time of the frame that revealed it.
        if (c.state != State::Discard)
            report(c, c.deadline, TransportFault::TimedOut, static_cast<std::uint8_t>(c.timer), c.length,
                   static_cast<std::uint32_t>(c.data.size()));
        c.state = State::Idle;
    }
}

void IsoTpReassembler::finish()
{
    // The largest time puts the open deadlines in the past, so unfinished messages end as timed
    // out.
    expire(~std::uint64_t{0});
}

void IsoTpReassembler::report(const Channel& c, std::uint64_t time, TransportFault fault, std::uint8_t detail,
                              std::uint32_t expected, std::uint32_t got)
{
    TransportMessage m;
    m.time = time;
    m.start_time = c.start_time;
    m.bus = c.bus;
    m.protocol = TransportProtocol::IsoTp;
    m.mode = TransportMode::Segmented;
    m.fault = fault;
    m.detail = detail;
    m.fd = c.fd;
    m.source = c.id;
    m.source_byte = c.byte;
    m.mixed = c.mixed;
    if (c.partner >= 0) {
        const Channel& p = channels_[static_cast<std::size_t>(c.partner)];
        m.target = p.id;
        m.target_byte = p.byte;
    } else {
        m.target = no_target;
    }
    m.length = c.length;
    m.expected = expected;
    m.got = got;
    // A view of the channel's buffer, which the next message overwrites, so a sink that keeps the
    // bytes has to copy them during the call.
    m.data = {c.data.data(), std::min<std::size_t>(c.data.size(), c.length)};
    m.frames = c.frames;
    sink_.message(m);
}

void IsoTpReassembler::report_frame(const Channel& c, const Frame& frame, std::uint64_t sequence,
                                    TransportMode mode, TransportFault fault, std::uint8_t detail,
                                    std::span<const std::uint8_t> data, std::uint32_t expected,
                                    std::uint32_t got)
{
    TransportMessage m;
    m.time = frame.time;
    m.start_time = frame.time;
    m.bus = c.bus;
    m.protocol = TransportProtocol::IsoTp;
    m.mode = mode;
    m.fault = fault;
    m.detail = detail;
    m.fd = (frame.flags & FD) != 0;
    m.source = c.id;
    m.source_byte = c.byte;
    m.mixed = c.mixed;
    if (c.partner >= 0) {
        const Channel& p = channels_[static_cast<std::size_t>(c.partner)];
        m.target = p.id;
        m.target_byte = p.byte;
    } else {
        m.target = no_target;
    }
    m.length = static_cast<std::uint32_t>(data.size());
    m.expected = expected;
    m.got = got;
    m.data = data;
    // Points at this function's own parameter and ends with the call.
    m.frames = {&sequence, 1};
    sink_.message(m);
}

void IsoTpReassembler::on_frame(Channel& c, const Frame& frame, std::uint64_t sequence)
{
    // With an address byte in front, the control byte is the second one.
    const unsigned at = c.byte >= 0 ? 1u : 0u;
    if (frame.length <= at)
        return;
    switch (frame.data[at] >> 4) {
    case 0:
        return single(c, frame, at, sequence);
    case 1:
        return first(c, frame, at, sequence);
    case 2:
        return consecutive(c, frame, at, sequence);
    case 3:
        return flow_control(c, frame, at, sequence);
    default:
        // Control types 4 to 15 are reported but leave a message in progress alone.
        return report_frame(c, frame, sequence, TransportMode::Single, TransportFault::Invalid, invalid_pci,
                            {frame.data, frame.length}, 0, frame.data[at]);
    }
}

void IsoTpReassembler::single(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence)
{
    // A new start ends an unfinished message, even if the new frame then proves invalid. A run
    // being discarded ends here without a report.
    if (c.state == State::WaitFc || c.state == State::WaitCf)
        report(c, frame.time, TransportFault::Interrupted, 0, c.length,
               static_cast<std::uint32_t>(c.data.size()));
    c.state = State::Idle;
    const unsigned room = frame.length - at - 1u;
    unsigned length = frame.data[at] & 0xFu;
    unsigned from = at + 1;
    // A CAN FD frame longer than 8 bytes gives the length in the next byte.
    if (length == 0 && frame.length > 8) {
        // The extra length byte takes one place from the data: 64 bytes without an address byte
        // give a room of 63 and allow 62.
        length = frame.data[at + 1];
        from = at + 2;
        if (length == 0 || length + 1 > room)
            return report_frame(c, frame, sequence, TransportMode::Single, TransportFault::Invalid,
                                invalid_single_length, {frame.data, frame.length}, room - 1, length);
    } else if (length == 0 || length > room) {
        return report_frame(c, frame, sequence, TransportMode::Single, TransportFault::Invalid,
                            invalid_single_length, {frame.data, frame.length}, room, length);
    }
    report_frame(c, frame, sequence, TransportMode::Single, TransportFault::None, 0,
                 {frame.data + from, length});
}

void IsoTpReassembler::first(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence)
{
    if (c.state == State::WaitFc || c.state == State::WaitCf)
        report(c, frame.time, TransportFault::Interrupted, 0, c.length,
               static_cast<std::uint32_t>(c.data.size()));
    c.state = State::Idle;
    const bool fd = (frame.flags & FD) != 0;
    // The bytes 10 14 give 20, with 6 data bytes behind the two header bytes of a classic frame.
    std::uint32_t length = (frame.data[at] & 0xFu) << 8 | (frame.length > at + 1 ? frame.data[at + 1] : 0u);
    unsigned header = 2;
    if (frame.length >= at + 2 && length == 0) {
        // A length of 0 moves to the 32-bit form. A frame too short to hold that keeps length 0
        // and is refused below.
        header = 6;
        if (frame.length >= at + 6)
            length = std::uint32_t{frame.data[at + 2]} << 24 | std::uint32_t{frame.data[at + 3]} << 16 |
                     std::uint32_t{frame.data[at + 4]} << 8 | frame.data[at + 5];
    }
    // A first frame fills its frame (8 bytes classic, 8 or more in CAN FD) and announces more than a
    // single frame of that size would carry.
    const bool fills = fd ? frame.length >= 8 : frame.length == 8;
    const unsigned room = frame.length > at + header ? frame.length - at - header : 0u;
    // Past this check the frame holds less than the whole message, so at least one consecutive
    // frame has to follow: 8 classic bytes announcing 7 are refused, while announcing 20 leaves 14
    // to come.
    if (!fills || frame.length < at + header || length <= frame.length - at - 1u)
        return report_frame(c, frame, sequence, TransportMode::Segmented, TransportFault::Invalid,
                            invalid_first_length, {frame.data, frame.length}, 0, length);
    c.fd = fd;
    c.length = length;
    c.start_time = frame.time;
    c.next_sn = 1;
    c.block_size = 0;
    c.in_block = 0;
    c.data.clear();
    c.frames.clear();
    // The buffer grows with what arrives; reserving `length` would let one frame ask for up to 4
    // GiB.
    c.data.insert(c.data.end(), frame.data + at + header, frame.data + at + header + std::min(room, length));
    c.frames.push_back(sequence);
    // A functional identifier gets no flow control.
    c.state = c.partner >= 0 ? State::WaitFc : State::WaitCf;
    arm(c, frame.time, c.partner >= 0 ? TransportTimer::N_Bs : TransportTimer::N_Cr);
}

void IsoTpReassembler::consecutive(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence)
{
    const std::uint8_t sn = frame.data[at] & 0xFu;
    // Each further frame renews the silence, which lasts until the timeout passes without one, or
    // until a first or single frame starts afresh.
    if (c.state == State::Discard)
        return arm(c, frame.time, TransportTimer::N_Cr);
    if (c.state == State::Idle) {
        // One row for a run of stray consecutive frames: the rest go quietly.
        report_frame(c, frame, sequence, TransportMode::Segmented, TransportFault::UnexpectedData, 0,
                     {frame.data, frame.length}, 0, sn);
        c.state = State::Discard;
        c.frames.clear();
        c.data.clear();
        return arm(c, frame.time, TransportTimer::N_Cr);
    }
    // A consecutive frame before the flow control is taken as if the flow control had said "all".
    c.frames.push_back(sequence);
    // The offending frame is already in `frames`, so the report includes it. A repeated frame
    // counts as wrong too, and what follows is discarded.
    if (sn != c.next_sn) {
        report(c, frame.time, TransportFault::WrongSequence, 0, c.next_sn, sn);
        c.state = State::Discard;
        return arm(c, frame.time, TransportTimer::N_Cr);
    }
    // Cuts off padding: of a 10-byte message the first frame brings 6, and the next gives 4 of its
    // 7 bytes.
    const std::size_t take = std::min<std::size_t>(frame.length - at - 1u, c.length - c.data.size());
    c.data.insert(c.data.end(), frame.data + at + 1, frame.data + at + 1 + take);
    // The number has four bits, so 15 is followed by 0.
    c.next_sn = static_cast<std::uint8_t>((c.next_sn + 1) & 0xF);
    // Checked before the block count, so a message that ends together with its block waits for no
    // further flow control.
    if (c.data.size() >= c.length) {
        report(c, frame.time, TransportFault::None);
        c.state = State::Idle;
        return;
    }
    // A block size of 0 asks for no more flow controls. With 2, the second consecutive frame puts
    // the channel back into WaitFc, and the next flow control restarts the count.
    if (c.block_size != 0 && ++c.in_block == c.block_size) {
        c.state = State::WaitFc;
        return arm(c, frame.time, TransportTimer::N_Bs);
    }
    c.state = State::WaitCf;
    arm(c, frame.time, TransportTimer::N_Cr);
}

void IsoTpReassembler::flow_control(Channel& c, const Frame& frame, unsigned at, std::uint64_t sequence)
{
    // The flow control arrives on the receiver's identifier; the message it steers is its partner's.
    Channel* sender = c.partner >= 0 ? &channels_[static_cast<std::size_t>(c.partner)] : nullptr;
    const std::span<const std::uint8_t> whole{frame.data, frame.length};
    // Covers channels without a partner, and a flow control that comes when no message is waiting
    // for one.
    if (!sender || sender->state != State::WaitFc) {
        // The partner's message has already been reported as broken, so its flow controls pass
        // quietly.
        if (sender && sender->state == State::Discard)
            return;
        // A known identifier may answer a first frame on one nothing names yet (a tester on an
        // identifier of its own talking to an ECU on one of the OBD identifiers).
        if (options_.automatic && c.byte < 0 && looks_flow(frame) && answer_candidate(frame, sequence))
            return;
        return report_frame(c, frame, sequence, TransportMode::Single, TransportFault::UnexpectedControl, 0,
                            whole, 0, frame.data[at]);
    }
    // The flow control joins the message's list of frames, although it came on the other
    // identifier.
    sender->frames.push_back(sequence);
    // Three bytes are needed from the control byte on. With only two, the report says 3 expected
    // and 2 got.
    if (frame.length < at + 3) {
        report(*sender, frame.time, TransportFault::Invalid, invalid_short, 3, frame.length - at);
        sender->state = State::Discard;
        return arm(*sender, frame.time, TransportTimer::N_Cr);
    }
    switch (frame.data[at] & 0xF) {
    case 0: // continue to send
        sender->block_size = frame.data[at + 1];
        sender->in_block = 0;
        sender->state = State::WaitCf;
        return arm(*sender, frame.time, TransportTimer::N_Cr);
    case 1: // wait
        // Every wait restarts the N_Bs time, and their number has no limit here.
        return arm(*sender, frame.time, TransportTimer::N_Bs);
    case 2:
        report(*sender, frame.time, TransportFault::Overflow, 0, sender->length,
               static_cast<std::uint32_t>(sender->data.size()));
        // Idle rather than Discard: if consecutive frames still come after the refusal, the first
        // of them is reported as unexpected.
        sender->state = State::Idle;
        return;
    default:
        report(*sender, frame.time, TransportFault::Invalid, invalid_flow_status, 0, frame.data[at] & 0xFu);
        // The sender may carry on regardless, so Discard absorbs its remaining consecutive frames.
        sender->state = State::Discard;
        return arm(*sender, frame.time, TransportTimer::N_Cr);
    }
}

} // namespace tvr
