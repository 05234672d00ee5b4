// Records of a data group: framing them by record id, reading each through its group's layout,
// joining payloads stored as signal data, and the comment, event and attachment blocks.
#include "core/formats/mf4/mf4_stream.h"

#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace tvr::mf4 {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::size_t max_groups = 4096;               // channel groups per data group
constexpr std::size_t max_waiting = 1u << 16;          // records waiting for their payload
constexpr std::size_t max_vlsd_buffer = 64u << 20;     // payload bytes kept ahead of their records
constexpr std::uint64_t max_attached_file = 16u << 20; // an attached file handed on

bool ends_with_dbc(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".dbc";
}

} // namespace

// Builds the group layouts that reading records needs; data_begin(), deliver() and pump_group()
// call it again until it gives true. The layouts stay local and reach dg only at the end, so a try
// that stops for missing metadata or signal data leaves the group unready, and the next one starts
// over.
bool Stream::make_ready(DataGroup& dg)
{
    if (dg.ready)
        return true;
    std::vector<GroupLayout> layouts;
    std::vector<std::uint64_t> addresses;
    std::uint64_t next = dg.cg_first;
    // Three things end the walk: a zero link, the limit, and an address met before, without which
    // a chain that turns back on itself would add groups up to the limit.
    while (next && layouts.size() < max_groups &&
           std::find(addresses.begin(), addresses.end(), next) == addresses.end()) {
        GroupLayout g;
        if (!build_group(meta_, next, g)) {
            if (meta_.waiting)
                return false;
            break; // a missing group ends the list
        }
        addresses.push_back(next);
        layouts.push_back(std::move(g));
        next = meta_.get(next, "CG")->link(0);
    }
    if (meta_.waiting)
        return false;
    // A payload kept apart from its record lies either in another group of this data group (the
    // link names its CG block) or in signal data. With a zero link both entries stay none.
    dg.payload_group.assign(layouts.size(), none);
    dg.payload_signal.assign(layouts.size(), none);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (!layouts[i].payload_elsewhere())
            continue;
        const std::uint64_t link = layouts[i].data_bytes.data_link;
        auto cg = std::find(addresses.begin(), addresses.end(), link);
        if (cg != addresses.end()) {
            dg.payload_group[i] = static_cast<std::size_t>(cg - addresses.begin());
            continue;
        }
        if (!link)
            continue;
        auto known = claims_.find(link);
        // An earlier try, or another group with the same link, may have set up this signal.
        // Sharing it keeps a repeated make_ready() from adding a second one.
        if (known != claims_.end() && known->second.signal) {
            dg.payload_signal[i] = known->second.index;
            continue;
        }
        signals_.push_back({{link}, 0, {}});
        dg.payload_signal[i] = signals_.size() - 1;
        claim(link, true, signals_.size() - 1);
    }
    for (std::size_t s : dg.payload_signal) {
        if (s == none)
            continue;
        pump_signal(signals_[s]);
        // Offsets in the records may point anywhere into the signal data, so it has to be complete
        // first. Once finish() has put meta_.pos at its maximum nothing more can come, and the
        // records are read with what there is.
        if (!signals_[s].complete() && meta_.pos != static_cast<std::uint64_t>(-1))
            return false; // records wait until their signal data is read
    }
    dg.groups = std::move(layouts);
    dg.counts.assign(dg.groups.size(), 0);
    dg.by_small_id.assign(256, 0);
    // Runs from the last group down so that of two groups with one record id the first wins, as in
    // the linear search of record_length(). Entries are the index plus one, 0 meaning no group:
    // group 2 with id 7 gives by_small_id[7] = 3.
    for (std::size_t i = dg.groups.size(); i-- > 0;)
        if (dg.groups[i].record_id < 256 && i < 0xFFFF)
            dg.by_small_id[static_cast<std::size_t>(dg.groups[i].record_id)] =
                static_cast<std::uint16_t>(i + 1);
    dg.streams.clear();
    for (std::size_t i = 0; i < dg.groups.size(); ++i) {
        dg.streams.push_back(streams_++);
        // Groups that never emit a frame are not announced: the merge waits for each stream it
        // expects, and one that stays empty would hold the others' records back until its window
        // is full.
        if (dg.groups[i].kind != GroupKind::other && dg.groups[i].kind != GroupKind::vlsd)
            events_.stream(dg.streams.back());
    }
    dg.ready = true;
    return true;
}

// Bytes of the record at p (id included), 0 when `avail` bytes do not tell yet; `group` gets its
// group index, or none for an unknown id.
std::size_t Stream::record_length(const DataGroup& dg, const std::uint8_t* p, std::size_t avail,
                                  std::size_t& group)
{
    group = none;
    if (avail < dg.id_size)
        return 0;
    if (dg.id_size == 0) {
        if (dg.groups.empty())
            return 0;
        group = 0;
    } else {
        const std::uint64_t id = dg.id_size == 1 ? p[0] : get_u(p, dg.id_size);
        if (id < 256) {
            if (dg.by_small_id[static_cast<std::size_t>(id)])
                group = dg.by_small_id[static_cast<std::size_t>(id)] - 1u;
        } else {
            for (std::size_t i = 0; i < dg.groups.size(); ++i)
                if (dg.groups[i].record_id == id) {
                    group = i;
                    break;
                }
        }
        if (group == none)
            return 0;
    }
    const GroupLayout& g = dg.groups[group];
    if (g.kind == GroupKind::vlsd) {
        if (avail < dg.id_size + 4u)
            return 0;
        return dg.id_size + 4u + get32(p + dg.id_size);
    }
    return dg.id_size + static_cast<std::size_t>(g.record_size);
}

// Cuts the bytes into records and passes each whole one to record(). Pieces may end anywhere,
// since data_bytes() hands on what feed() was given, so an unfinished record stays in carry for
// the next call. Once lost is set, the group's later data is dropped.
void Stream::records(DataGroup& dg, std::string_view bytes)
{
    if (dg.lost || dg.groups.empty())
        return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t group = 0;
    // A record begun in the previous block: complete it first, a few bytes at a time.
    while (!dg.carry.empty() && n > 0) {
        const auto* c = reinterpret_cast<const std::uint8_t*>(dg.carry.data());
        std::size_t length = record_length(dg, c, dg.carry.size(), group);
        // Length 0 can also mean that the id or a payload's size field is still incomplete. With
        // id_size + 4 bytes held neither can be, so no length can be found at all.
        if (length == 0 && dg.carry.size() >= dg.id_size && (dg.id_size == 0 || group == none) &&
            dg.carry.size() >= dg.id_size + 4u) {
            dg.lost = true;
            events_.unreadable();
            return;
        }
        // While the length is unknown one byte is added at a time, so that carry never takes bytes
        // of the following record. With a one-byte id and 3 bytes of a payload record held, two
        // single steps complete the size; if it says 8, the length is 1 + 4 + 8 = 13 and the
        // missing 8 bytes are added at once.
        const std::size_t want = length ? length - dg.carry.size() : std::min<std::size_t>(n, 1);
        const std::size_t step = std::min(want, n);
        dg.carry.append(bytes.substr(bytes.size() - n, step));
        n -= step;
        p += step;
        if (length && dg.carry.size() == length) {
            std::string whole = std::move(dg.carry);
            // The loop tests carry again, and a moved-from string has no certain content.
            dg.carry.clear();
            record(dg, group, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
        }
    }
    while (n > 0) {
        const std::size_t length = record_length(dg, p, n, group);
        if (length == 0 && group == none && n >= dg.id_size && dg.id_size > 0) {
            dg.lost = true; // an id no group has: the records cannot be told apart any further
            events_.unreadable();
            return;
        }
        if (length == 0 || length > n) {
            dg.carry.assign(reinterpret_cast<const char*>(p), n);
            return;
        }
        record(dg, group, p, length);
        p += length;
        n -= length;
    }
}

void Stream::record(DataGroup& dg, std::size_t group, const std::uint8_t* p, std::size_t length)
{
    GroupLayout& g = dg.groups[group];
    // The count goes up for skipped and queued records too, because the index is the record's
    // place in its group. A queued record keeps its own copy, as the count moves on.
    const std::uint64_t index = dg.counts[group]++;
    const std::uint8_t* rec = p + dg.id_size;
    switch (g.kind) {
    case GroupKind::vlsd: {
        VlsdBuffer& b = dg.vlsd[group];
        // The size field is kept with the bytes, as the offsets in the records count it: payloads
        // of 8 and 64 bytes lie at 0 and 12, and the next one at 80.
        b.bytes.append(reinterpret_cast<const char*>(rec), length - dg.id_size);
        // When records do not use their payloads up, the older half goes. base moves along, so
        // offset - base still finds what is left, and settle_waiting() reports records whose
        // payload was dropped.
        if (b.bytes.size() > max_vlsd_buffer) {
            const std::size_t drop = b.bytes.size() / 2;
            b.bytes.erase(0, drop);
            b.base += drop;
        }
        settle_waiting(dg);
        return;
    }
    case GroupKind::other:
        events_.skipped(g.skipped);
        return;
    default:
        break;
    }
    // Once one record waits, those after it queue behind it, even if they need no payload from
    // elsewhere, so that the data group's records go on in the order they were stored.
    if (!dg.waiting.empty() || (g.payload_elsewhere() && dg.payload_group[group] != none)) {
        dg.waiting.push_back(
            {group, index, std::string(reinterpret_cast<const char*>(rec), length - dg.id_size)});
        if (dg.waiting.size() > max_waiting) {
            dg.waiting.pop_front();
            events_.unreadable();
        }
        settle_waiting(dg);
        return;
    }
    std::string_view payload;
    if (g.payload_elsewhere()) {
        const std::size_t s = dg.payload_signal[group];
        const std::uint64_t offset = g.data_bytes.raw(rec, index);
        if (s == none || offset + 4 > signals_[s].data.size()) {
            events_.unreadable();
            return;
        }
        const std::string& data = signals_[s].data;
        const std::uint64_t size = get32(reinterpret_cast<const std::uint8_t*>(data.data()) + offset);
        if (size > data.size() - offset - 4) {
            events_.unreadable();
            return;
        }
        payload = std::string_view(data).substr(static_cast<std::size_t>(offset + 4),
                                                static_cast<std::size_t>(size));
    }
    emit(dg, group, rec, index, payload);
}

// Emits from the front as long as payloads are there and stops at the first that has not arrived,
// which keeps the order. It runs after each payload record and each queued record, as either may
// come first.
void Stream::settle_waiting(DataGroup& dg)
{
    while (!dg.waiting.empty()) {
        Waiting& w = dg.waiting.front();
        const GroupLayout& g = dg.groups[w.group];
        const auto* rec = reinterpret_cast<const std::uint8_t*>(w.record.data());
        std::string_view payload;
        if (g.payload_elsewhere() && dg.payload_group[w.group] != none) {
            VlsdBuffer& b = dg.vlsd[dg.payload_group[w.group]];
            const std::uint64_t offset = g.data_bytes.raw(rec, w.index);
            if (offset < b.base) {
                events_.unreadable(); // its payload is gone
                dg.waiting.pop_front();
                continue;
            }
            const std::uint64_t at = offset - b.base;
            if (at + 4 > b.bytes.size())
                return;
            const std::uint64_t size = get32(reinterpret_cast<const std::uint8_t*>(b.bytes.data()) + at);
            if (at + 4 + size > b.bytes.size())
                return;
            payload = std::string_view(b.bytes).substr(static_cast<std::size_t>(at + 4),
                                                       static_cast<std::size_t>(size));
            // payload is a view into b.bytes, so the record is emitted before the erase below.
            emit(dg, w.group, rec, w.index, payload);
            // Payloads are read in order: what lies before this one is done with.
            b.bytes.erase(0, static_cast<std::size_t>(at));
            // The buffer is cut at this payload's start, not its end, so that a next record with
            // the same offset still finds it. With base 100 and offset 148, 48 bytes go and base
            // becomes 148.
            b.base = offset;
        } else {
            emit(dg, w.group, rec, w.index, payload);
        }
        dg.waiting.pop_front();
    }
}

void Stream::emit(DataGroup& dg, std::size_t group, const std::uint8_t* rec, std::uint64_t index,
                  std::string_view payload)
{
    const GroupLayout& g = dg.groups[group];
    Frame frame;
    ErrorFrameEvent error;
    const RecordResult r = read_record(g, rec, index, payload, frame, error);
    const std::int64_t ns = record_time_ns(g, rec, index);
    switch (r.read) {
    case RecordRead::frame:
        events_.frame(dg.streams[group], ns, frame);
        break;
    case RecordRead::error_frame:
        events_.error_frame(dg.streams[group], ns, error);
        break;
    case RecordRead::skipped: {
        const bool lin = g.kind == GroupKind::lin_frame || g.kind == GroupKind::lin_checksum_error;
        const char* what = g.kind == GroupKind::can_error ? "error frames on channel "
                           : lin                          ? "LIN frames on channel "
                                                          : "frames on channel ";
        events_.skipped(what + std::to_string(r.channel));
        break;
    }
    case RecordRead::bad:
        events_.unreadable();
        break;
    }
}

// Takes exactly "Mark 1" to "Mark 3" with time synchronisation as marks; other events are only
// counted as skipped. metadata() calls it when the name has been read already, comments() for the
// rest.
void Stream::event(const Block& ev)
{
    const std::string name = meta_.text(ev.link(3));
    const auto type = ev.u(0, 1);
    const auto sync = ev.u(1, 1);
    constexpr std::string_view mark = "Mark ";
    if (type == ev_type_marker && sync == sync_time && name.size() == mark.size() + 1 &&
        name.compare(0, mark.size(), mark) == 0 && name.back() >= '1' && name.back() <= '3') {
        const auto base = static_cast<std::int64_t>(ev.u(16, 8));
        const double factor = ev.real(24);
        const double ns = static_cast<double>(base) * factor * 1e9;
        // llround() has no defined result beyond the 64-bit range, which ends near 9.22e18, so a
        // time past 9.2e18 or below zero becomes 0. A base of 2500 with a factor of 1e-6 gives
        // 2,500,000 ns.
        events_.mark(ns > 9.2e18 || ns < 0 ? 0 : std::llround(ns),
                     static_cast<std::uint32_t>(name.back() - '0'));
        return;
    }
    events_.skipped("events");
}

void Stream::attachment(const Block& at)
{
    const auto flags = at.u(0, 2);
    const std::string name = meta_.text(at.link(1));
    const std::uint64_t size = at.u(32, 8);
    const std::uint64_t embedded = at.u(40, 8);
    if (!(flags & 1) || !ends_with_dbc(name) ||
        embedded > at.data.size() - std::min<std::size_t>(48, at.data.size())) {
        events_.skipped("attachments");
        return;
    }
    std::string_view bytes = std::string_view(at.data).substr(48, static_cast<std::size_t>(embedded));
    std::string inflated;
    if (flags & 2) {
        // size comes from the file and sets the allocation below, so it is bounded first.
        if (size > max_attached_file) {
            events_.skipped("attachments");
            return;
        }
        inflated.resize(static_cast<std::size_t>(size));
        uLongf out = static_cast<uLongf>(size);
        if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &out,
                       reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uLong>(bytes.size())) != Z_OK) {
            events_.unreadable();
            return;
        }
        inflated.resize(out);
        bytes = inflated;
    }
    const std::size_t slash = name.find_last_of("/\\");
    // Directories are cut off, with either separator: "C:\db\car.dbc" becomes "car.dbc".
    events_.attachment(slash == std::string::npos ? name : name.substr(slash + 1), bytes);
}

// The HD comment, then file history entries, events and attachments in file order.
void Stream::comments()
{
    auto lines = [this](const std::string& text) {
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line = std::string_view(text).substr(at, end - at);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
                line.remove_suffix(1);
            if (!line.empty())
                events_.text(line);
            at = end + 1;
        }
    };
    if (hd_comment_)
        lines(meta_.text(hd_comment_));
    // Addresses are file positions, so sorting them gives file order. finish() calls this after
    // its last pump, when no more text blocks can arrive.
    std::sort(later_.begin(), later_.end());
    for (std::uint64_t address : later_) {
        auto it = meta_.blocks.find(address);
        if (it == meta_.blocks.end())
            continue;
        const Block& b = it->second;
        if (b.is("FH"))
            lines(meta_.text(b.link(1)));
        else if (b.is("EV"))
            event(b);
        else if (b.is("AT"))
            attachment(b);
    }
    later_.clear();
}

} // namespace tvr::mf4
