// The signal terms of a condition, by message: a frame is matched to its message once for all the
// terms that read it, and a term whose bits the frame repeats from its last one is not decoded again.
#pragma once

#include "core/frame.h"
#include "decode/decoder.h"
#include "trigger/expression.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tvr {

// A compare or changed() of one signal, resolved against the databases.
struct SignalAtom {
    std::uint32_t definition = 0; // the message's definition id
    std::uint8_t buses = 0;       // bit b: a frame on CAN bus b is this message
    const DecodedMessage* message = nullptr;
    std::size_t signal = 0;
    bool changed = false;
    bool by_raw = false; // a value text: compare the raw value
    Compare op = Compare::Equal;
    double value = 0;
    std::uint64_t bit = 0;
};

class SignalTerms {
public:
    void add(const SignalAtom& atom);
    bool empty() const { return messages_.empty(); }
    // Definition ids of the messages the terms read.
    std::vector<std::uint32_t> definitions() const;

    // Takes a frame: sets or clears the compares' bits in `state`, returns the bits of the changed()
    // terms it fires. Here in the header: it runs for every frame of the messages.
    std::uint64_t take(const Frame& frame, std::uint64_t& state)
    {
        std::uint64_t momentary = 0;
        const std::uint32_t definition = definition_id(frame);
        for (Message& m : messages_) {
            if (m.definition != definition || frame.bus >= 8 || (m.buses >> frame.bus & 1u) == 0)
                continue;
            for (Term& t : m.terms) {
                // Too short for the signal or a multiplexor: its value stays as it was.
                if (frame.length < t.need)
                    continue;
                if (t.windowed) {
                    const std::uint64_t key = window_bits(frame.data, t.window) & t.mask;
                    if (t.known && key == t.key)
                        continue; // the same bits: the same answer, and no change
                    t.known = true;
                    t.key = key;
                }
                momentary |= decode(t, frame, state);
            }
        }
        return momentary;
    }

    // Forgets every value seen.
    void reset();

private:
    // Eight payload bytes from `at` in the machine's order; the masks are made with the same load, so
    // only equality of what it returns matters.
    static std::uint64_t window_bits(const std::uint8_t* data, unsigned at)
    {
        std::uint64_t v;
        std::memcpy(&v, data + at, sizeof v);
        return v;
    }

    struct Term {
        SignalAtom atom;
        const DecodedMessage::Entry* entry = nullptr; // the signal's own, when no multiplexor selects it
        double factor = 1;
        double offset = 0;
        std::uint8_t need = 0;   // payload bytes the signal and its multiplexors need
        std::uint8_t window = 0; // first of the eight bytes that hold all their bits ...
        bool windowed = false;   // ... when eight bytes do
        std::uint64_t mask = 0;  // those bits in the eight bytes as load() reads them
        bool known = false;      // `key` holds the bits of the last frame that had them
        std::uint64_t key = 0;
        bool seen = false; // changed(): the value of a frame before
        std::uint64_t last_bits = 0;
    };
    struct Message {
        std::uint32_t definition = 0;
        std::uint8_t buses = 0;
        std::vector<Term> terms;
    };
    static Term prepare(const SignalAtom& atom);
    std::uint64_t decode(Term& term, const Frame& frame, std::uint64_t& state);

    std::vector<Message> messages_;
};

} // namespace tvr
