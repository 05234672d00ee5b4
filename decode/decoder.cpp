#include "decode/decoder.h"

#include "decode/j1939/j1939_id.h"

#include <algorithm>

namespace tvr {

namespace {

constexpr std::uint64_t bus_key(std::uint8_t bus, std::uint32_t id)
{
    return (std::uint64_t{0x100u | bus} << 32) | id;
}

bool selected(const DecodedMessage::Entry& e, std::uint64_t switch_bits)
{
    for (const MuxRange& r : e.signal->mux_ranges)
        if (switch_bits >= r.low && switch_bits <= r.high)
            return true;
    return false;
}

// Signals in an order where a multiplexor comes before what it selects (depth first from the top).
DecodedMessage prepare(const DbcMessage& m, const Database& db)
{
    DecodedMessage out;
    out.message = &m;
    out.database = &db;
    std::vector<std::int32_t> entry_of(m.signal_list.size(), -1);
    std::vector<std::size_t> pending(m.signal_list.size());
    for (std::size_t i = 0; i < m.signal_list.size(); ++i)
        pending[i] = i;
    // The reader has ruled out cycles, so every pass places at least one signal.
    while (!pending.empty()) {
        std::vector<std::size_t> later;
        for (std::size_t i : pending) {
            const DbcSignal& s = m.signal_list[i];
            if (s.mux_switch && entry_of[*s.mux_switch] < 0) {
                later.push_back(i);
                continue;
            }
            DecodedMessage::Entry e;
            e.field = BitField(s.layout);
            e.signal = &s;
            e.switch_entry = s.mux_switch ? entry_of[*s.mux_switch] : -1;
            out.multiplexed |= e.switch_entry >= 0;
            entry_of[i] = static_cast<std::int32_t>(out.entries.size());
            out.entries.push_back(e);
        }
        if (later.size() == pending.size())
            break; // cannot happen for a database the reader returned
        pending = std::move(later);
    }
    out.entry_of.resize(m.signal_list.size());
    for (std::size_t i = 0; i < m.signal_list.size(); ++i)
        out.entry_of[i] = static_cast<std::uint32_t>(entry_of[i]);
    return out;
}

} // namespace

const std::string* DecodedSignal::label() const
{
    if (!signal || signal->values.entries.empty())
        return nullptr;
    const ValueType t = signal->layout.type;
    if (t == ValueType::Float32 || t == ValueType::Float64)
        return nullptr;
    return signal->values.find(static_cast<std::int64_t>(bits));
}

void Decoder::add(std::shared_ptr<const Database> database, std::optional<std::uint8_t> bus)
{
    databases_.push_back({std::move(database), bus});
    rebuild();
}

void Decoder::clear()
{
    databases_.clear();
    rebuild();
}

void Decoder::rebuild()
{
    messages_.clear();
    index_.clear();
    pgn_index_.clear();
    any_bus_specific_ = false;
    std::size_t total = 0;
    for (const Loaded& l : databases_)
        total += l.database->messages.size();
    messages_.reserve(total);
    for (const Loaded& l : databases_) {
        any_bus_specific_ |= l.bus.has_value();
        for (const DbcMessage& m : l.database->messages) {
            const std::uint64_t key = l.bus ? bus_key(*l.bus, m.id) : m.id;
            if (index_.emplace(key, static_cast<std::uint32_t>(messages_.size())).second) {
                messages_.push_back(prepare(m, *l.database));
                index_pgn(messages_.back(), l.bus, static_cast<std::uint32_t>(messages_.size() - 1));
            }
        }
    }
}

const DecodedMessage* Decoder::find(std::uint8_t bus, std::uint32_t definition_id) const
{
    if (any_bus_specific_)
        if (auto it = index_.find(bus_key(bus, definition_id)); it != index_.end())
            return &messages_[it->second];
    auto it = index_.find(definition_id);
    if (it != index_.end())
        return &messages_[it->second];
    return pgn_index_.empty() ? nullptr : find_pgn(bus, definition_id);
}

void Decoder::index_pgn(const DecodedMessage& message, std::optional<std::uint8_t> bus, std::uint32_t at)
{
    if (!message.message->j1939)
        return;
    const std::uint32_t pgn = j1939_pgn(message.message->can_id());
    pgn_index_.emplace(bus ? bus_key(*bus, pgn) : pgn, at);
}

const DecodedMessage* Decoder::find_pgn(std::uint8_t bus, std::uint32_t definition_id) const
{
    if (!(definition_id & dbc_extended_bit))
        return nullptr;
    const std::uint32_t pgn = j1939_pgn(definition_id & 0x1FFFFFFFu);
    if (any_bus_specific_)
        if (auto it = pgn_index_.find(bus_key(bus, pgn)); it != pgn_index_.end())
            return &messages_[it->second];
    auto it = pgn_index_.find(pgn);
    return it != pgn_index_.end() ? &messages_[it->second] : nullptr;
}

const DecodedMessage* Decoder::find(const Frame& frame) const
{
    if (frame.is_lin() || index_.empty())
        return nullptr;
    return find(frame.bus, definition_id(frame));
}

const DecodedMessage* Decoder::decode(const Frame& frame, std::vector<DecodedSignal>& out) const
{
    const DecodedMessage* m = find(frame);
    if (!m)
        return nullptr;
    const std::size_t first = out.size();
    out.resize(first + m->entries.size());
    DecodedSignal* o = out.data() + first;
    if (!m->multiplexed) {
        for (const DecodedMessage::Entry& e : m->entries) {
            o->signal = e.signal;
            o->in_frame = e.field.fits(frame.length);
            o->bits = o->in_frame ? e.field.bits(frame.data) : 0;
            o->raw = e.field.raw(o->bits);
            o->value = o->raw * e.signal->layout.factor + e.signal->layout.offset;
            ++o;
        }
        return m;
    }
    // Multiplexed: where each entry landed in `out` (-1: not present), so that a selected signal
    // finds its multiplexor's bits. Multiplexors come first, so the table is filled in order.
    thread_local std::vector<std::int32_t> placed;
    placed.assign(m->entries.size(), -1);
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const DecodedMessage::Entry& e = m->entries[i];
        if (e.switch_entry >= 0) {
            const std::int32_t at = placed[static_cast<std::size_t>(e.switch_entry)];
            if (at < 0)
                continue;
            const DecodedSignal& sw = out[first + static_cast<std::size_t>(at)];
            if (!sw.in_frame || !selected(e, sw.bits))
                continue;
        }
        o->signal = e.signal;
        o->in_frame = e.field.fits(frame.length);
        o->bits = o->in_frame ? e.field.bits(frame.data) : 0;
        o->raw = e.field.raw(o->bits);
        o->value = o->raw * e.signal->layout.factor + e.signal->layout.offset;
        placed[i] = static_cast<std::int32_t>(o - (out.data() + first));
        ++o;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return m;
}

std::optional<DecodedSignal> Decoder::decode_signal(const DecodedMessage& message, std::size_t signal,
                                                    const Frame& frame)
{
    if (signal >= message.message->signal_list.size())
        return std::nullopt;
    const DbcSignal* wanted = &message.message->signal_list[signal];
    const DecodedMessage::Entry* e = &message.entries[message.entry_of[signal]];
    if (!e->field.fits(frame.length))
        return std::nullopt;
    // Every multiplexor up the chain must be in the frame and select the one below it.
    for (const DecodedMessage::Entry* below = e; below->switch_entry >= 0;) {
        const DecodedMessage::Entry& sw = message.entries[static_cast<std::size_t>(below->switch_entry)];
        if (!sw.field.fits(frame.length) || !selected(*below, sw.field.bits(frame.data)))
            return std::nullopt;
        below = &sw;
    }
    DecodedSignal d;
    d.signal = wanted;
    d.bits = e->field.bits(frame.data);
    d.raw = e->field.raw(d.bits);
    d.value = d.raw * wanted->layout.factor + wanted->layout.offset;
    return d;
}

} // namespace tvr
