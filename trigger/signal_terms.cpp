/*
 * Evaluates the signal terms of a condition against frames. When a term is added, prepare works
 * out how many payload bytes it needs and which bits decide its answer; take, in the header, uses
 * this to skip decode for frames that repeat those bits. A compare keeps its bit in the caller's
 * state between frames, while a changed() bit is returned only for the frame that fires it.
 */
#include "trigger/signal_terms.h"

#include <algorithm>
#include <cstring>

namespace tvr {

namespace {

// Marks in `read` the payload bits a field's value depends on, found by flipping each bit alone.
void mark_read(const BitField& field, std::uint8_t (&read)[64])
{
    std::uint8_t data[64] = {};
    const std::uint64_t zero = field.bits(data);
    for (unsigned bit = 0; bit < 8u * field.bytes_needed(); ++bit) {
        data[bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
        if (field.bits(data) != zero)
            read[bit / 8] = static_cast<std::uint8_t>(read[bit / 8] | (1u << (bit % 8)));
        data[bit / 8] = 0;
    }
}

} // namespace

SignalTerms::Term SignalTerms::prepare(const SignalAtom& atom)
{
    Term t;
    t.atom = atom;
    const DecodedMessage::Entry& own = atom.message->entries.at(atom.message->entry_of.at(atom.signal));
    // A signal behind a multiplexor leaves entry null, so decode asks Decoder::decode_signal,
    // which may find no value in the frame.
    if (own.switch_entry < 0)
        t.entry = &own;
    const SignalLayout& layout = atom.message->message->signal_list.at(atom.signal).layout;
    t.factor = layout.factor;
    t.offset = layout.offset;
    std::uint8_t read[64] = {};
    // The signal and every multiplexor up its chain: a frame that repeats all their bits decodes the same.
    for (std::int32_t e = static_cast<std::int32_t>(atom.message->entry_of.at(atom.signal)); e >= 0;) {
        const DecodedMessage::Entry& entry = atom.message->entries[static_cast<std::size_t>(e)];
        t.need = std::max(t.need, entry.field.bytes_needed());
        mark_read(entry.field, read);
        e = entry.switch_entry;
    }
    unsigned first = 64, last = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (read[i]) {
            first = std::min(first, i);
            last = i;
        }
    if (first < 64) {
        // Capped at 56 so that an eight-byte load ends inside the 64 bytes. Bits in bytes 60 and
        // 61 give window 56 and fit; bits in bytes 0 and 12 do not (12 < 8 fails), and such a term
        // is decoded at every frame that is long enough.
        t.window = static_cast<std::uint8_t>(std::min(first, 56u));
        t.windowed = last < t.window + 8u;
        if (t.windowed)
            t.mask = window_bits(read, t.window);
    }
    return t;
}

void SignalTerms::add(const SignalAtom& atom)
{
    for (Message& m : messages_)
        if (m.definition == atom.definition && m.buses == atom.buses) {
            m.terms.push_back(prepare(atom));
            return;
        }
    messages_.push_back({atom.definition, atom.buses, {prepare(atom)}});
}

std::vector<std::uint32_t> SignalTerms::definitions() const
{
    std::vector<std::uint32_t> out;
    // A definition added under two different bus masks is listed twice.
    for (const Message& m : messages_)
        out.push_back(m.definition);
    return out;
}

std::uint64_t SignalTerms::decode(Term& t, const Frame& frame, std::uint64_t& state)
{
    const SignalAtom& a = t.atom;
    std::uint64_t bits = 0;
    double raw = 0;
    if (t.entry) {
        // As Decoder::decode_signal does it, without the multiplexors to look at (`need` fits).
        bits = t.entry->field.bits(frame.data);
        raw = t.entry->field.raw(bits);
    } else {
        const std::optional<DecodedSignal> s = Decoder::decode_signal(*a.message, a.signal, frame);
        // No value in this frame: a compare's bit keeps its last answer, and changed() its last
        // value.
        if (!s)
            return 0;
        bits = s->bits;
        raw = s->raw;
    }
    if (a.changed) {
        // The first value only sets the baseline: bits 3, 3, 4 fire at the 4 alone.
        const bool differs = t.seen && bits != t.last_bits;
        t.seen = true;
        t.last_bits = bits;
        return differs ? a.bit : 0;
    }
    if (compare(a.by_raw ? raw : raw * t.factor + t.offset, a.op, a.value))
        state |= a.bit;
    else
        state &= ~a.bit;
    return 0;
}

void SignalTerms::reset()
{
    for (Message& m : messages_)
        for (Term& t : m.terms) {
            // Left set, a frame repeating the old key would be skipped, and its compare would not
            // be written to a state the caller has cleared.
            t.known = false;
            t.seen = false;
        }
}

} // namespace tvr
